/*
 * Rethrows the stored exception to recover its type, and the first matching handler picks the
 * sentence. The final catch-all covers every other type, so an unknown exception also gets a text.
 */
#include "Tessaro/Common/ErrorDescription.h"

#include "Support/Error.h"
#include "Support/Files.h"

#include <filesystem>
#include <new>
#include <nlohmann/json.hpp>

namespace tessaro::app {

std::string errorDescription(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& known) {
        return known.description();
    } catch (const nlohmann::json::exception&) {
        return "Die Daten konnten nicht gelesen werden, da sie nicht das richtige Format haben.";
    } catch (const std::filesystem::filesystem_error& failure) {
        // Builds a FileError only for its wording, from the first path and the numeric error code;
        // nothing is thrown.
        return FileError(FileOperation::accessing, failure.path1(), failure.code().value()).description();
    } catch (const std::bad_alloc&) {
        return "Für diesen Vorgang reicht der Arbeitsspeicher nicht aus.";
    } catch (...) {
        return "Der Vorgang konnte nicht abgeschlossen werden.";
    }
}

} // namespace tessaro::app
