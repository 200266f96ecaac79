/*
 * Builds the Finnish message the player sees after a failed save: failureMessage picks a sentence
 * by the stage that failed, fills in the file name and a reason looked up from the error code, and
 * adds a closing line when an earlier file was there.
 */
#include "saveresult.h"

#include <cerrno>

namespace {

// errno values with the same cause share one text; SaveResult's negative codes cannot clash with
// errno's positive ones, and any other code gets the general text.
QString finnishReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("levy on täynnä");
    case EROFS:
        return QStringLiteral("levylle ei voi kirjoittaa, koska se on vain luettavissa");
    case EACCES:
    case EPERM:
        return QStringLiteral("kirjoitusoikeus puuttuu");
    case EISDIR:
        return QStringLiteral("samalla nimellä on jo kansio");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("kansiota ei löydy");
    case EIO:
        return QStringLiteral("levylle kirjoittaminen epäonnistui (levyvirhe)");
    case EEXIST:
        return QStringLiteral("varmuuskopioille ei löytynyt vapaata nimeä");
    case SaveResult::ReadFailed:
        return QStringLiteral("vanhaa tiedostoa ei voitu lukea");
    case SaveResult::NotRegular:
        return QStringLiteral("sen paikalla on kansio tai muu kuin tavallinen tiedosto");
    default:
        return QStringLiteral("tiedostoa ei voitu kirjoittaa");
    }
}

} // namespace

// A successful save gives an empty string.
QString SaveResult::failureMessage() const
{
    if (saved())
        return {};
    QString text =
        failedAt == Stage::Backup
            ? QStringLiteral("Tuloksia ei voitu tallentaa tiedostoon \"%1\", koska vanhasta "
                             "tiedostosta ei saatu ensin tehtyä varmuuskopiota: %2.")
                  .arg(fileName, finnishReason(error))
            : QStringLiteral("Tuloksia ei voitu tallentaa tiedostoon \"%1\": %2.")
                  .arg(fileName, finnishReason(error));
    // Only when existedBefore is set.
    if (existedBefore)
        text += QStringLiteral("\n\nTiedoston aiempi sisältö säilyi ennallaan.");
    return text;
}
