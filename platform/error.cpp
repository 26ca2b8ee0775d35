/*
 * Rethrows the stored exception to pick its text: a StationError's own text, another exception's
 * what(), and empty for anything else.
 */
#include "platform/error.h"

namespace qvx::platform {

QString exceptionText(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const StationError &err) {
        return err.text();
    } catch (const std::exception &err) {
        return QString::fromLocal8Bit(err.what());
    } catch (...) {
        return QString();
    }
}

} // namespace qvx::platform
