#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaro {

// An immutable text whose copies share one buffer: copying it counts a reference instead of allocating.
// For texts that many values repeat, such as the name of a set list in the summary of each of its 128
// slots, or the name of a program in every slot that plays it. Reads as the characters it views.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) {
        if (!text.empty()) {
            auto held = std::make_shared<const std::string>(std::move(text));
            const std::string_view characters = *held;
            *this = SharedText(std::move(held), characters);
        }
    }
    SharedText(const char* text) : SharedText(std::string(text)) {}
    // A text whose characters `owner` holds: its copies count references on the owner. Many texts of one
    // owner, such as the texts of a set list written into one buffer, then cost one allocation together.
    SharedText(std::shared_ptr<const void> owner, std::string_view text)
        : text_(std::move(owner), text.data()), size_(text.size()) {}

    // A text that counts no reference on what keeps its characters: copying it costs nothing, and it is
    // valid only while they are kept. For the texts of a value that holds their SharedTextKeeper next to
    // them; code that keeps such a text longer than that value copies it with str().
    static SharedText borrowed(std::string_view text) noexcept {
        SharedText borrowed;
        borrowed.text_ = std::shared_ptr<const char>(std::shared_ptr<const char>(), text.data());
        borrowed.size_ = text.size();
        return borrowed;
    }

    std::string_view view() const noexcept { return {text_.get(), size_}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }

    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept { return size_; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return a.view() == b; }

    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

private:
    std::shared_ptr<const char> text_; // the first character, kept alive by its owner
    std::size_t size_ = 0;
};

// Texts written one after another into blocks that never move, all owned together: one allocation for many
// texts instead of one for each text that is too long to be held inside a std::string, and one count for
// every copy of them. For the texts a set list's summaries share with nothing else.
class SharedTextStore {
public:
    // A text of at most `maximum` bytes, which `write(char* out)` writes and whose size it returns. An
    // empty text takes no room and holds nothing.
    template <typename Write>
    SharedText add(std::size_t maximum, Write&& write) {
        const std::string_view text = place(maximum, std::forward<Write>(write));
        return text.empty() ? SharedText() : SharedText(blocks_, text);
    }

    // The same, borrowed (see SharedText::borrowed): valid while the store or its keeper() lives.
    template <typename Write>
    SharedText lend(std::size_t maximum, Write&& write) {
        return SharedText::borrowed(place(maximum, std::forward<Write>(write)));
    }

    // What keeps every block of the store, those it takes later included.
    std::shared_ptr<const void> keeper() {
        if (!blocks_) {
            blocks_ = std::make_shared<std::vector<std::unique_ptr<char[]>>>();
        }
        return blocks_;
    }

private:
    template <typename Write>
    std::string_view place(std::size_t maximum, Write&& write) {
        if (free_ == nullptr || left_ < maximum) {
            grow(maximum);
        }
        const std::size_t written = write(free_);
        const std::string_view text(free_, written);
        free_ += written;
        left_ -= written;
        return text;
    }

    void grow(std::size_t maximum);

    std::shared_ptr<std::vector<std::unique_ptr<char[]>>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
    std::size_t nextBlockBytes_ = 1'024;
};

// What keeps the characters of the borrowed texts of a value, held by the value next to them, so that every
// copy of the value counts one reference for all its texts. Who keeps them is no part of the value: keepers
// compare equal, and values compare by their texts alone.
class SharedTextKeeper {
public:
    SharedTextKeeper() = default;
    explicit SharedTextKeeper(std::shared_ptr<const void> kept) noexcept : kept_(std::move(kept)) {}

    friend bool operator==(const SharedTextKeeper&, const SharedTextKeeper&) noexcept { return true; }

private:
    std::shared_ptr<const void> kept_;
};

} // namespace tessaro
