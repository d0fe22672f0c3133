/*
 * Makes JSON that is extreme in depth or width and measures how far resident memory rises
 * meanwhile. The texts are put together as plain strings, so no serialiser has to cope with them
 * first. The measurement resets the kernel's peak mark, notes the current resident size and later
 * compares the new peak with it.
 */
#include "Tests/Support/HostileDocuments.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace tessaro::test {

namespace {

// The value of `field` ("VmHWM", "VmRSS") in "/proc/self/status", in bytes; 0 when it is not there.
std::size_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            std::istringstream value(line.substr(field.size() + 1));
            std::size_t kilobytes = 0;
            value >> kilobytes;
            return kilobytes * 1024;
        }
    }
    return 0;
}

bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace

std::string deeplyNestedDocument(std::size_t levels) {
    std::string text = "{\"schemaVersion\":";
    text.append(levels, '[');
    text.append(levels, ']');
    text += '}';
    return text;
}

std::string wideList(std::size_t bytes) {
    std::string text = "[";
    text.reserve(bytes + 3);
    // For 10 bytes the loop stops at 7 and the closing piece makes exactly 10; for 11 the result
    // has 13, the largest excess from 4 bytes up.
    while (text.size() + 3 < bytes) {
        text += "{},";
    }
    text += "{}]";
    return text;
}

std::string withLastMember(std::string_view object, std::string_view member, std::string_view value) {
    const std::size_t closing = object.rfind('}');
    std::string text(object.substr(0, closing));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    // An object without members, such as "{ }", takes no comma.
    text += text.back() == '{' ? "\"" : ", \"";
    text += member;
    text += "\": ";
    text += value;
    text += "}";
    return text;
}

nlohmann::json deeplyNestedValue(std::size_t levels) {
    nlohmann::json value = nlohmann::json::array();
    // Starts at 1 because the innermost list exists already; 0 levels give the same as 1.
    for (std::size_t level = 1; level < levels; ++level) {
        value = nlohmann::json::array({std::move(value)});
    }
    return value;
}

ResidentPeak::ResidentPeak() {
    resetPeak();
    start_ = statusBytes("VmRSS");
}

std::size_t ResidentPeak::rise() const {
    const std::size_t peak = statusBytes("VmHWM");
    return peak > start_ ? peak - start_ : 0;
}

bool residentPeakAvailable() {
    // This resets the mark too, so a call between constructing a ResidentPeak and reading `rise`
    // distorts the result.
    return resetPeak() && statusBytes("VmHWM") > 0;
}

} // namespace tessaro::test
