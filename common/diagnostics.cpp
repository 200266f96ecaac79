#include "diagnostics.h"

#include <cstdio>
#include <system_error>

namespace Diagnostics {

void warn(const QString &line)
{
    // Written directly rather than through qWarning(), so that a message
    // handler installed by a test or by Qt cannot reword or swallow it; one
    // fwrite keeps lines from two threads whole.
    const QByteArray text = "kvikkari: " + line.toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

QString systemError(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

} // namespace Diagnostics
