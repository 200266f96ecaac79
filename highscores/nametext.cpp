#include "nametext.h"

#include <QList>

#include <algorithm>

namespace NameText {

QString blankControls(QString text)
{
    // Every such character lies in the Basic Multilingual Plane, so one UTF-16 unit at a time
    // finds them all and leaves surrogate pairs alone.
    for (QChar &c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return text;
}

QString leftChars(QStringView text, qsizetype count)
{
    const QList<uint> chars = text.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()),
                             std::min(count, chars.size()));
}

} // namespace NameText
