/*
 * Collects the string literals of a folder's C++ sources and notes for each whether it stands in a
 * translating call, is joined to other text, or has places for values. scanSourceTexts() hands
 * each file to textsOf(), which cuts it into tokens and follows them with a stack of open
 * brackets. Calls are recognised by their written names alone; no types or macros are resolved.
 * placeAt() is the one definition of a place, shared by isTemplate(), exampleRendering() and
 * placeValues(), so these agree. looksGerman() is separate and judges a text by its characters and
 * words.
 */
#include "Tests/Support/SourceTexts.h"

#include "Services/AppLocalization.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tessaro::test {

namespace sourceScan {

namespace fs = std::filesystem;

// A string token carries no quotes, so the literal "(" and the bracket have equal text and only
// `kind` tells them apart. `line` is where the token starts, also for a raw string that spans
// several lines.
struct Token {
    enum class Kind { identifier, string, number, punctuation };
    Kind kind;
    std::string text; // a string's decoded value; otherwise the token as written
    int line;
};

// Plain ASCII ranges, independent of the locale. A byte of a UTF-8 character outside literals and
// comments is not a letter here and becomes a punctuation token.
bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierPart(char c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

// Encodes one code point as one to four bytes, chosen by its size. U+00FC takes two: 0xC0 | 3 and
// 0x80 | 0x3C give C3 BC. U+20AC takes three: E2 82 AC.
void appendUTF8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // U+1F3B9 comes here and gives F0 9F 8E B9.
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The value of the escaped body of an ordinary string literal.
std::string decoded(std::string_view body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied like any other
        // character.
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        // Steps onto the escape letter; the loop's own increment then steps past it. Cases with
        // digits must therefore leave `i` on their last digit.
        const char escape = body[++i];
        switch (escape) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '0':
            out += '\0';
            break;
        case 'u':
        case 'U': {
            const std::size_t digits = escape == 'u' ? 4 : 8;
            appendUTF8(out, static_cast<std::uint32_t>(
                                std::stoul(std::string(body.substr(i + 1, digits)), nullptr, 16)));
            i += digits;
            break;
        }
        // This escape has no fixed length, so it takes every hexadecimal digit that follows: \x41
        // gives "A". `end` is one past the last digit, hence the step back below.
        case 'x': {
            std::size_t end = i + 1;
            while (end < body.size() && std::isxdigit(static_cast<unsigned char>(body[end]))) {
                ++end;
            }
            out += static_cast<char>(std::stoul(std::string(body.substr(i + 1, end - i - 1)), nullptr, 16));
            i = end - 1;
            break;
        }
        // An escaped quote or backslash stands for itself.
        default:
            out += escape;
        }
    }
    return out;
}

// Cuts a source text into tokens in one forward pass. `position_` and `line_` are shared by all
// methods and never reset, so tokens() gives its result once; a second call on the same object
// returns nothing.
class Tokenizer {
public:
    explicit Tokenizer(std::string source) : source_(std::move(source)) {}

    // Comments, directives and character literals are passed over without leaving a token. The
    // comment tests must come before punctuation(), which would otherwise take the slash as an
    // operator and let the comment's words through as code.
    std::vector<Token> tokens() {
        std::vector<Token> result;
        // True until the first character of a line that is neither blank nor tab, so an indented
        // directive is still recognised while a # further along the line is punctuation. Skipping
        // directives keeps the file names of includes out of the results.
        bool lineStart = true;
        while (position_ < source_.size()) {
            const char c = source_[position_];
            if (c == '\n') {
                ++line_;
                ++position_;
                lineStart = true;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r') {
                ++position_;
                continue;
            }
            if (c == '#' && lineStart) {
                skipDirective();
                continue;
            }
            lineStart = false;
            if (startsWith("//")) {
                // The newline is left in place so that the loop above counts it and marks the next
                // line's start.
                skipUntil("\n", false);
            } else if (startsWith("/*")) {
                skipUntil("*/", true);
            } else if (isIdentifierStart(c)) {
                result.push_back(identifierOrString());
            } else if (c >= '0' && c <= '9') {
                result.push_back(number());
            } else if (c == '"') {
                result.push_back(string());
            } else if (c == '\'') {
                // Must be recognised even though nothing is kept: the quote in '"' would otherwise
                // open a string and swallow the code after it.
                character();
            } else {
                result.push_back(punctuation());
            }
        }
        return result;
    }

private:
    // substr() throws when the position lies past the end; the loop in tokens() calls this only
    // while characters are left.
    bool startsWith(std::string_view text) const {
        return std::string_view(source_).substr(position_).starts_with(text);
    }

    // Moves to `end`, or past it when `consume` is set. Without a match the rest of the source is
    // skipped, so an unclosed comment ends the scan instead of looping.
    void skipUntil(std::string_view end, bool consume) {
        const std::size_t found = source_.find(end, position_);
        const std::size_t stop =
            found == std::string::npos ? source_.size() : found + (consume ? end.size() : 0);
        // Counts the newlines passed over, which keeps the line numbers right after a block
        // comment.
        line_ += static_cast<int>(std::count(source_.begin() + static_cast<std::ptrdiff_t>(position_),
                                             source_.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
        position_ = stop;
    }

    // A backslash directly before the newline continues the directive, so a macro definition over
    // several lines is skipped whole. The final newline is not consumed; tokens() counts it.
    void skipDirective() {
        while (position_ < source_.size() && source_[position_] != '\n') {
            if (source_[position_] == '\\' && position_ + 1 < source_.size() &&
                source_[position_ + 1] == '\n') {
                ++line_;
                ++position_;
            }
            ++position_;
        }
    }

    // A prefix belongs to a literal only when the quote follows it directly: u8"x" is one string
    // token, while u8 followed by a space is an identifier. On the way into string() or
    // rawString() `position_` stands on the quote, as both expect.
    Token identifierOrString() {
        const std::size_t start = position_;
        while (position_ < source_.size() && isIdentifierPart(source_[position_])) {
            ++position_;
        }
        const std::string word = source_.substr(start, position_ - start);
        if (position_ < source_.size() && source_[position_] == '"') {
            if (word == "R" || word == "u8R" || word == "LR" || word == "uR" || word == "UR") {
                return rawString();
            }
            if (word == "u8" || word == "L" || word == "u" || word == "U") {
                return string();
            }
        }
        return {Token::Kind::identifier, word, line_};
    }

    // Takes letters, dots and digit separators along, so 0x1F, 1.5f and 44'100 are one token each.
    // The separator has to be consumed here, or character() would read it as the start of a
    // literal.
    Token number() {
        const std::size_t start = position_;
        while (position_ < source_.size() && (isIdentifierPart(source_[position_]) ||
                                              source_[position_] == '.' || source_[position_] == '\'')) {
            ++position_;
        }
        return {Token::Kind::number, source_.substr(start, position_ - start), line_};
    }

    // Expects `position_` on the opening quote and leaves it after the closing one.
    Token string() {
        const int line = line_;
        const std::size_t start = ++position_;
        while (position_ < source_.size() && source_[position_] != '"') {
            // An escape is stepped over as a pair, so the quote in \" does not end the literal.
            position_ += source_[position_] == '\\' ? 2 : 1;
        }
        const std::string body = source_.substr(start, position_ - start);
        ++position_;
        return {Token::Kind::string, decoded(body), line};
    }

    // Expects `position_` on the quote after the prefix. For R"x(a"b)x" the characters between the
    // quote and the bracket are x, the closing sequence becomes )x" and the body is a"b. The body
    // is not decoded, since escapes have no meaning in a raw string.
    Token rawString() {
        const int line = line_;
        const std::size_t open = source_.find('(', position_);
        const std::string delimiter = ")" + source_.substr(position_ + 1, open - position_ - 1) + "\"";
        const std::size_t close = source_.find(delimiter, open);
        if (close == std::string::npos) {
            throw std::runtime_error("unterminated raw string");
        }
        std::string body = source_.substr(open + 1, close - open - 1);
        // `line` was saved before this, so the token keeps the line of its start while later
        // tokens count the newlines inside the body.
        line_ += static_cast<int>(std::count(body.begin(), body.end(), '\n'));
        position_ = close + delimiter.size();
        return {Token::Kind::string, std::move(body), line};
    }

    // Steps over escapes in pairs like string(), so '\'' ends at its last quote.
    void character() {
        ++position_;
        while (position_ < source_.size() && source_[position_] != '\'') {
            position_ += source_[position_] == '\\' ? 2 : 1;
        }
        ++position_;
    }

    // Pairs are tried first, so that "++" and "+=" are not mistaken for the single "+" by which
    // textsOf() recognises joined text, and "::" arrives whole for calleeBefore(). Operators not
    // in the list come apart: "<=" gives "<" and "=".
    Token punctuation() {
        for (const std::string_view pair : {"::", "+=", "++", "->", "<<", ">>", "==", "!=", "&&", "||"}) {
            if (startsWith(pair)) {
                position_ += pair.size();
                return {Token::Kind::punctuation, std::string(pair), line_};
            }
        }
        return {Token::Kind::punctuation, std::string(1, source_[position_++]), line_};
    }

    std::string source_;
    std::size_t position_ = 0;
    int line_ = 1;
};

// The length of the argument place at `position`, or 0 when none starts there.
std::size_t placeAt(std::string_view text, std::size_t position) {
    // `position` must lie inside `text`. A brace place runs to the next closing brace with no
    // other opened between them: "{:03}" has its partner at index 4 and length 5. In "{:{}}" the
    // outer brace starts no place, but the inner pair does.
    if (text[position] == '{') {
        if (position + 1 < text.size() && text[position + 1] == '{') {
            return 0;
        }
        const std::size_t close = text.find_first_of("{}", position + 1);
        return close != std::string_view::npos && text[close] == '}' ? close - position + 1 : 0;
    }
    // A percent sign counts only before a digit from 1 to 9, so "50 %" and "%0" are plain text.
    // One digit is read, hence the fixed length.
    if (text[position] == '%' && position + 1 < text.size() && text[position + 1] >= '1' &&
        text[position + 1] <= '9') {
        return 2;
    }
    return 0;
}


// The expressions between the bracket at `open` and its partner, split at the commas outside inner
// brackets; `close` receives the partner's index.
std::vector<SourceArgument> callArguments(const std::vector<Token>& tokens, std::size_t open, std::size_t& close) {
    // Starts with one empty argument, so that back() below is valid before the first token.
    std::vector<SourceArgument> arguments(1);
    int depth = 0;
    for (std::size_t index = open + 1; index < tokens.size(); ++index) {
        const Token& token = tokens[index];
        if (token.kind == Token::Kind::punctuation) {
            if (token.text == "(" || token.text == "[" || token.text == "{") {
                ++depth;
            } else if (token.text == ")" || token.text == "]" || token.text == "}") {
                // At depth 0 a closing bracket is the partner. All three kinds share one counter
                // and are not matched against each other.
                if (depth == 0) {
                    close = index;
                    // Tells f() with no arguments from a call with one.
                    if (arguments.size() == 1 && arguments.front().expression.empty()) {
                        arguments.clear();
                    }
                    return arguments;
                }
                --depth;
            } else if (token.text == "," && depth == 0) {
                arguments.emplace_back();
                continue;
            }
        }
        // Tokens are joined by single spaces, so a.b(1) becomes "a . b ( 1 )". Code that examines
        // an expression has to expect that form.
        SourceArgument& argument = arguments.back();
        if (!argument.expression.empty()) {
            argument.expression += ' ';
        }
        // The quotes are put back around the decoded value. `literals` also collects strings from
        // nested calls, which lets contextualTextAt() see through a wrapper.
        if (token.kind == Token::Kind::string) {
            argument.expression += '"' + token.text + '"';
            argument.literals.push_back(token.text);
        } else {
            argument.expression += token.text;
        }
    }
    // No partner was found. The index past the end makes callers that continue behind `close`
    // stop.
    close = tokens.size();
    return {};
}

// Whether the arguments after the first of an `.arg(…)` call only format the first (field width, base,
// fill character) instead of filling further places.
bool formatsFirstArgument(const std::vector<SourceArgument>& arguments) {
    // Needs at least one argument, because the search starts at the second; the caller checks
    // this. In .arg(n, 2, 16, QChar('0')) the rest begins with digits or QChar, so only n fills a
    // place; in .arg(a, b) both do. A bare character literal leaves no token and arrives as an
    // empty expression, which therefore counts as a fill character.
    return std::any_of(arguments.begin() + 1, arguments.end(), [](const SourceArgument& argument) {
        return argument.expression.empty() || (argument.expression.front() >= '0' && argument.expression.front() <= '9') ||
               argument.expression.starts_with("QChar") || argument.expression.starts_with("QLatin1Char") ||
               argument.expression.starts_with("-");
    });
}

// The argument places of `text` in order of appearance, each as the index of the value that fills it:
// Qt's "%n" takes the value of its rank among the numbers used, "{}" the next value and "{n}" value n.
std::vector<std::size_t> placeValues(std::string_view text) {
    // Two passes, because the rank of a Qt number is known only once all numbers are collected.
    // "%3 of %1" has the set {1, 3}, so its places are 1 and 0: the first value goes to %1
    // although it appears last.
    std::vector<std::size_t> places;
    std::set<int> qtNumbers;
    for (std::size_t position = 0; position < text.size();) {
        if (const std::size_t length = placeAt(text, position)) {
            if (text[position] == '%') {
                qtNumbers.insert(text[position + 1] - '0');
            }
            position += length;
        } else {
            ++position;
        }
    }
    std::size_t next = 0;
    for (std::size_t position = 0; position < text.size();) {
        const std::size_t length = placeAt(text, position);
        if (length == 0) {
            ++position;
            continue;
        }
        if (text[position] == '%') {
            // A number used twice gives the same index twice, as one value fills both places.
            places.push_back(static_cast<std::size_t>(
                std::distance(qtNumbers.begin(), qtNumbers.find(text[position + 1] - '0'))));
        } else if (position + 1 < text.size() && text[position + 1] >= '0' && text[position + 1] <= '9') {
            // The digit is the index itself: "{1} {0}" gives 1 and 0, and a format after it, as in
            // "{0:03}", is ignored.
            places.push_back(static_cast<std::size_t>(text[position + 1] - '0'));
        } else {
            // Places without a number take the values in turn: "{} {:03}" gives 0 and 1.
            places.push_back(next++);
        }
        position += length;
    }
    return places;
}

// What fills each place of the composed text `text`, whose literal ends at `after` (a wrapping call's
// bracket passed) and whose innermost call is `frame`.
std::vector<SourceArgument> placeArguments(const std::vector<Token>& tokens, std::string_view text,
                                           std::size_t literalStart, std::size_t after, bool wrapped,
                                           const std::string& callee) {
    // First gathers the values in call order, then deals them out to the places. They come either
    // from a chain of .arg() calls behind a wrapped literal or from the arguments of fmt::format.
    std::vector<SourceArgument> values;
    if (wrapped) {
        std::size_t at = after;
        // Follows the whole chain: QStringLiteral("%1 %2").arg(a).arg(b) gives the values a and b.
        // `after` has to point behind the wrapper's closing bracket for the first dot to be found.
        while (at + 2 < tokens.size() && tokens[at].text == "." && tokens[at + 1].text == "arg" &&
               tokens[at + 2].text == "(") {
            std::size_t close = at + 2;
            std::vector<SourceArgument> call = callArguments(tokens, at + 2, close);
            if (call.size() > 1 && formatsFirstArgument(call)) {
                // Width, base and fill character are no values; kept, they would shift every later
                // value by their number.
                call.resize(1);
            }
            values.insert(values.end(), call.begin(), call.end());
            at = close + 1;
        }
    } else if (callee == "fmt::format" && literalStart > 0 && tokens[literalStart - 1].text == "(") {
        // The literal stands directly behind the bracket and so is the format string. Its own
        // entry is dropped below, leaving the values.
        std::size_t close = literalStart - 1;
        std::vector<SourceArgument> call = callArguments(tokens, literalStart - 1, close);
        if (!call.empty()) {
            values.assign(call.begin() + 1, call.end());
        }
    }
    // An empty result means that no values were found at all, as opposed to a list in which single
    // places are empty.
    if (values.empty()) {
        return {};
    }
    std::vector<SourceArgument> arguments;
    for (const std::size_t value : placeValues(text)) {
        // A place without a value gets an empty argument, so the result keeps one entry per place.
        // For fmt::format("{1} {0}", a, b) the result is b, then a.
        arguments.push_back(value < values.size() ? values[value] : SourceArgument{});
    }
    return arguments;
}

// Compared with the name calleeBefore() returns, qualifiers included, so a call written with a
// different qualification needs an entry of its own.
const std::set<std::string, std::less<>> kTranslatingCalls = {"localized", "AppLocalization::text",
                                                              "AppLocalization::document"};
// Calls that translate their first argument in the meaning their second names.
const std::set<std::string, std::less<>> kContextualCalls = {"localizedInContext"};
// Calls that only turn a literal into a string object. textsOf() looks through them to see what
// stands around the whole expression.
const std::set<std::string, std::less<>> kWrappers = {"QStringLiteral",    "QLatin1String",    "QString",
                                                      "QString::fromUtf8", "std::string_view", "std::string"};

// The called name before the opening bracket at `open` ("AppLocalization::text"); empty when the bracket
// opens no call. Sets `first` to the index of its first token.
std::string calleeBefore(const std::vector<Token>& tokens, std::size_t open, std::size_t& first) {
    // Walks backwards over name and "::" pairs. For the tokens fmt, ::, format and ( the bracket
    // has index 3; the name grows from "format" to "fmt::format" and `first` becomes 0. Keywords
    // count as identifiers, so if ( returns "if", which matches none of the sets.
    first = open;
    if (open == 0 || tokens[open - 1].kind != Token::Kind::identifier) {
        return {};
    }
    std::size_t index = open - 1;
    std::string name = tokens[index].text;
    while (index >= 2 && tokens[index - 1].text == "::" &&
           tokens[index - 2].kind == Token::Kind::identifier) {
        name = tokens[index - 2].text + "::" + name;
        index -= 2;
    }
    first = index;
    return name;
}

// The text of a contextual call whose bracket opens at `open`, with the index of its closing bracket: its
// German text and its context are literals, and the text is their catalog key. Absent for any other call.
std::optional<std::pair<SourceText, std::size_t>> contextualTextAt(const std::vector<Token>& tokens,
                                                                   std::size_t open,
                                                                   const std::string& callee,
                                                                   const fs::path& file) {
    if (!kContextualCalls.contains(callee)) {
        return std::nullopt;
    }
    std::size_t close = open;
    const std::vector<SourceArgument> arguments = callArguments(tokens, open, close);
    // Any other shape is refused, and textsOf() then treats the bracket as an ordinary one and
    // reports the literals inside it one by one.
    if (arguments.size() != 2 || arguments[0].literals.empty() || arguments[1].literals.empty()) {
        return std::nullopt;
    }
    std::string german;
    std::string context;
    // Adjacent literals are separate tokens here and are joined as the language joins them.
    for (const std::string& literal : arguments[0].literals) {
        german += literal;
    }
    for (const std::string& literal : arguments[1].literals) {
        context += literal;
    }
    // The line reported is that of the opening bracket, which can lie above the literal's own
    // line.
    SourceText text{
        AppLocalization::contextualText(german, context), file, tokens[open].line, true, false, {}};
    return std::pair(std::move(text), close);
}

// Walks the tokens once, keeping one frame per open bracket, so that each literal can be judged by
// the calls around it. `index` is also moved forward inside the loop, past contextual calls and
// joined literals. A file that cannot be opened yields no texts.
std::vector<SourceText> textsOf(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream content;
    content << stream.rdbuf();
    const std::vector<Token> tokens = Tokenizer(content.str()).tokens();

    // `callee` is empty for braces, square brackets and round brackets that call nothing;
    // `calleeStart` is then the index of the bracket itself.
    struct Frame {
        std::string callee;
        std::size_t calleeStart;
    };
    std::vector<Frame> frames;
    std::vector<SourceText> texts;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const Token& token = tokens[index];
        if (token.kind == Token::Kind::punctuation) {
            if (token.text == "(" || token.text == "{" || token.text == "[") {
                std::size_t first = index;
                const std::string callee =
                    token.text == "(" ? calleeBefore(tokens, index, first) : std::string();
                // Tried before a frame is pushed. On success `index` jumps to the closing bracket
                // and the loop steps past it, so no frame is left open and the German text and its
                // context are not reported a second time.
                if (auto contextual = contextualTextAt(tokens, index, callee, file)) {
                    texts.push_back(std::move(contextual->first));
                    index = contextual->second;
                    continue;
                }
                frames.push_back({callee, first});
            } else if ((token.text == ")" || token.text == "}" || token.text == "]") && !frames.empty()) {
                frames.pop_back();
            }
            continue;
        }
        if (token.kind != Token::Kind::string) {
            continue;
        }
        SourceText text{token.text, file, token.line, false, false, {}};
        std::size_t last = index;
        // Adjacent literals form one text: "ab" "cd" is reported once as abcd, at the line of the
        // first piece. `last` stays on the final piece.
        while (last + 1 < tokens.size() && tokens[last + 1].kind == Token::Kind::string) {
            text.text += tokens[++last].text;
        }
        // Any enclosing call counts, not just the innermost, so the literal in
        // localized(QStringLiteral("x")) is seen as translated.
        text.atTranslationCall = std::any_of(frames.begin(), frames.end(), [](const Frame& frame) {
            return kTranslatingCalls.contains(frame.callee);
        });
        // The literal must directly follow the wrapper's bracket. In QString(name + "x") it does
        // not, and the text is judged by its neighbours inside the call.
        const bool wrapped = !frames.empty() && kWrappers.contains(frames.back().callee) &&
                             frames.back().calleeStart < index && tokens[index - 1].text == "(";
        // The neighbours of a wrapped literal are those of the whole wrapper: in a +
        // QStringLiteral("x") + b the tokens to check stand before QStringLiteral and after its
        // closing bracket.
        std::size_t before = wrapped ? frames.back().calleeStart : index;
        std::size_t after = last + 1;
        if (wrapped && after < tokens.size() && tokens[after].text == ")") {
            ++after;
        }
        // "+=" is checked on this side alone, because the literal is then its right operand.
        const bool gluedBefore =
            before > 0 && (tokens[before - 1].text == "+" || tokens[before - 1].text == "+=");
        const bool gluedAfter = after < tokens.size() && tokens[after].text == "+";
        text.glued = gluedBefore || gluedAfter;
        if (isTemplate(text.text)) {
            text.arguments = placeArguments(tokens, text.text, index, after, wrapped,
                                            frames.empty() ? std::string() : frames.back().callee);
        }
        texts.push_back(std::move(text));
        // The loop continues behind the last joined piece, which would otherwise be reported again
        // as a text of its own.
        index = last;
    }
    return texts;
}

// Frequent German words of the interface and its messages that carry neither an umlaut nor ß.
const std::set<std::string, std::less<>> kGermanWords = {"lade",
                                                         "direkt",
                                                         "umbenennen",
                                                         "tasten",
                                                         "bestand",
                                                         "einrichten",
                                                         "zuordnungen",
                                                         "bankwechsel",
                                                         "projekt",
                                                         "setname",
                                                         "verweise",
                                                         "verwendungen",
                                                         "bereit",
                                                         "bereite",
                                                         "gestoppt",
                                                         "wiedergabe",
                                                         "leere",
                                                         "schreibplan",
                                                         "kompaktes",
                                                         "eintrag",
                                                         "protokollieren",
                                                         "getrennter",
                                                         "abbrechen",
                                                         "abgebrochen",
                                                         "aber",
                                                         "arbeitsprojekt",
                                                         "alle",
                                                         "bearbeiteter",
                                                         "behalten",
                                                         "klang",
                                                         "allein",
                                                         "als",
                                                         "andere",
                                                         "anderen",
                                                         "auch",
                                                         "auf",
                                                         "aus",
                                                         "automatisch",
                                                         "auswahl",
                                                         "bei",
                                                         "beim",
                                                         "bereits",
                                                         "bis",
                                                         "bitte",
                                                         "das",
                                                         "dem",
                                                         "den",
                                                         "der",
                                                         "des",
                                                         "die",
                                                         "dies",
                                                         "diese",
                                                         "dieser",
                                                         "dieses",
                                                         "durch",
                                                         "ein",
                                                         "eine",
                                                         "einem",
                                                         "einen",
                                                         "einer",
                                                         "eines",
                                                         "externe",
                                                         "fundstellen",
                                                         "offene",
                                                         "feste",
                                                         "fehlen",
                                                         "fehlt",
                                                         "fertig",
                                                         "gesperrt",
                                                         "geladen",
                                                         "gesichert",
                                                         "gelistete",
                                                         "ihre",
                                                         "ist",
                                                         "keine",
                                                         "keinen",
                                                         "kein",
                                                         "kleinste",
                                                         "lese",
                                                         "lokale",
                                                         "mehrfach",
                                                         "mein",
                                                         "mit",
                                                         "muss",
                                                         "nach",
                                                         "namen",
                                                         "neue",
                                                         "neues",
                                                         "nicht",
                                                         "noch",
                                                         "nummer",
                                                         "oder",
                                                         "platz",
                                                         "ohne",
                                                         "quelle",
                                                         "quellen",
                                                         "samplebank",
                                                         "samplebanken",
                                                         "seite",
                                                         "sichere",
                                                         "sind",
                                                         "typ",
                                                         "und",
                                                         "unbekannt",
                                                         "unbekannte",
                                                         "unbekannter",
                                                         "verwerfen",
                                                         "vom",
                                                         "von",
                                                         "wird",
                                                         "werden",
                                                         "wiederholen",
                                                         "wurde",
                                                         "ziel",
                                                         "zu",
                                                         "zum",
                                                         "zur",
                                                         "speichern",
                                                         "einstellungen",
                                                         "datei",
                                                         "dateien",
                                                         "extern",
                                                         "intakt",
                                                         "weitere",
                                                         "quellensicherung",
                                                         "gemeinsamer",
                                                         "sich",
                                                         "leeren",
                                                         "geleert",
                                                         "weiterarbeiten",
                                                         "erfolgreich",
                                                         "entfernen",
                                                         "sitzung",
                                                         "gespeichert",
                                                         "gespeicherte",
                                                         "eigene",
                                                         "bearbeitung",
                                                         "interner",
                                                         "importiertes",
                                                         "verweis"};

// Unlike isIdentifierStart() this leaves out the underscore, so looksGerman() splits "neue_datei"
// into two words.
bool isASCIILetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// German nouns of the interface that only read as German capitalised: "setlist" is a key, "Setlist" a word.
const std::set<std::string, std::less<>> kGermanNouns = {"Setlist"};

} // namespace sourceScan

using namespace sourceScan;

// Only the exact extensions .h and .cpp are read, at any depth below `folder`. A folder that
// cannot be opened makes the iterator throw std::filesystem::filesystem_error.
std::vector<SourceText> scanSourceTexts(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path& path = entry.path();
        if (entry.is_regular_file() && (path.extension() == ".h" || path.extension() == ".cpp")) {
            files.push_back(path);
        }
    }
    // Directory iteration has no defined order; sorting gives the texts the same order on every
    // run.
    std::sort(files.begin(), files.end());
    std::vector<SourceText> texts;
    for (const fs::path& file : files) {
        std::vector<SourceText> found = textsOf(file);
        texts.insert(texts.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
    }
    return texts;
}

// One hit is enough: first any of the listed characters, then any word from the two lists. Words
// are runs of ASCII letters compared whole, so "der" does not match inside "order".
bool looksGerman(std::string_view text) {
    for (const std::string_view mark : {"ä", "ö", "ü", "Ä", "Ö", "Ü", "ß", "„", "“"}) {
        if (text.find(mark) != std::string_view::npos) {
            return true;
        }
    }
    std::size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && !isASCIILetter(text[position])) {
            ++position;
        }
        const std::size_t start = position;
        while (position < text.size() && isASCIILetter(text[position])) {
            ++position;
        }
        std::string word(text.substr(start, position - start));
        // Happens when the text ends in something other than a letter. It must be caught before
        // the test below, which starts at the second character.
        if (word.empty()) {
            continue;
        }
        // Words are written in one case, or capitalised; "sampleBank" is an identifier, not a word.
        const bool lower =
            std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        // "datei" and "Datei" pass the first test, which ignores the initial letter, and "DATEI"
        // passes this one.
        const bool upper = std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        if (!(lower || upper)) {
            continue;
        }
        // Has to come before the word is lowered, since here the capital letter decides: "Setlist"
        // counts as German, "setlist" and "SETLIST" do not.
        if (kGermanNouns.contains(word)) {
            return true;
        }
        std::transform(word.begin(), word.end(), word.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        if (kGermanWords.contains(word)) {
            return true;
        }
    }
    return false;
}

bool isTemplate(std::string_view text) {
    for (std::size_t position = 0; position < text.size(); ++position) {
        if (placeAt(text, position) > 0) {
            return true;
        }
    }
    return false;
}

// Replaces each place by its running number in marks: "Bank {} of {}" becomes "Bank ‹0› of ‹1›".
// The numbers follow the order of appearance, not those written in the text, so "%2 %1" also gives
// ‹0› and then ‹1›.
std::string exampleRendering(std::string_view text) {
    std::string result;
    int argument = 0;
    for (std::size_t position = 0; position < text.size();) {
        if (const std::size_t length = placeAt(text, position)) {
            result += "‹" + std::to_string(argument++) + "›";
            position += length;
        } else {
            result += text[position++];
        }
    }
    return result;
}

// Recognises exactly what exampleRendering() puts in for a place; the two must keep the same
// marks.
bool isExampleArgument(std::string_view piece) {
    if (!piece.starts_with("‹") || !piece.ends_with("›")) {
        return false;
    }
    // Each mark is three bytes in UTF-8, so six are cut off: "‹12›" has eight bytes and leaves
    // "12". The marks differ and cannot overlap, so the size is at least six here. "‹›" leaves
    // nothing and is refused.
    const std::string_view digits = piece.substr(3, piece.size() - 6);
    return !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace tessaro::test
