#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace tessaro {

// An immutable text whose copies share one buffer: copying it counts a reference instead of allocating.
// For texts that many values repeat, such as the name of a set list in the summary of each of its 128
// slots, or the name of a program in every slot that plays it. Reads as the std::string it holds.
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}
    // A text kept alive by `owner`, which holds it: its copies count references on the owner. Many texts
    // of one owner are then shared for one count, whose memory stays at hand while they are copied.
    SharedText(std::shared_ptr<const void> owner, const std::string& text) : text_(std::move(owner), &text) {}

    const std::string& str() const noexcept { return text_ ? *text_ : empty_; }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }

    bool empty() const noexcept { return str().empty(); }
    std::size_t size() const noexcept { return str().size(); }
    const char* c_str() const noexcept { return str().c_str(); }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.text_ == b.text_ || a.str() == b.str();
    }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.str() == b; }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return a.str() == b; }

    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

private:
    static inline const std::string empty_;
    std::shared_ptr<const std::string> text_;
};

} // namespace tessaro
