/*
 * Turns the kind and detail of a failed load into a short Czech phrase. The switch in the first
 * failureCause picks the words, filling in numbers from the detail and choosing between file and
 * address where the origin matters. The overload for a whole load unpacks its kind and detail and
 * hands them on, and failureMark puts a general opening before that cause.
 */
#include "FailureCause.h"

#include <QLocale>

namespace {

// What stands where a player belongs, in words that follow "je".
QString inPlaceOfPlayer(const std::string& what)
{
    // The comparison is with the exact English words in the failure's detail; a changed wording
    // there falls through to the general "uzel".
    if (what == "a comment")
        return QStringLiteral("komentář");
    if (what == "text")
        return QStringLiteral("text");
    if (what == "a processing instruction")
        return QStringLiteral("instrukce pro zpracování");
    if (what == "a CDATA section")
        return QStringLiteral("sekce CDATA");
    return QStringLiteral("uzel");
}

// Three significant digits without trailing zeros: 2500 ms reads "2,5", 5000 ms reads "5" and 1234
// ms reads "1,23".
QString seconds(std::chrono::milliseconds waited)
{
    // A Czech phrase writes a decimal comma, whatever the user's locale.
    return QLocale(QLocale::Czech).toString(static_cast<double>(waited.count()) / 1000.0, 'g', 3);
}

} // namespace

QString failureCause(roster::LoadFailure kind, const roster::FailureDetail& detail, RosterOrigin origin)
{
    using roster::LoadFailure;
    const bool address = origin == RosterOrigin::Address;
    const QString player = QString::number(detail.player);
    const QString what = QString::fromStdString(detail.what);
    // No default case, so a compiler that checks enum switches can point out a kind added without
    // a phrase. Such a kind, like Other, ends at the general phrase after the switch.
    switch (kind) {
    case LoadFailure::Other:
        break;
    case LoadFailure::NoFileName:
        return QStringLiteral("chybí název souboru");
    case LoadFailure::NotFound:
        return QStringLiteral("soubor neexistuje");
    case LoadFailure::PermissionDenied:
        return QStringLiteral("přístup k souboru odepřen");
    case LoadFailure::CannotOpen:
        // This kind and TooLarge can come from either origin with different words; the other
        // phrases ignore the origin.
        return address ? QStringLiteral("adresu nelze použít") : QStringLiteral("soubor nelze otevřít");
    case LoadFailure::NotARegularFile:
        return QStringLiteral("není to obyčejný soubor");
    case LoadFailure::ReadFailed:
        return QStringLiteral("soubor nelze přečíst");
    case LoadFailure::ChangedWhileRead:
        return QStringLiteral("soubor se během čtení změnil");
    case LoadFailure::KeepsChanging:
        return QStringLiteral("soubor se pořád mění");
    case LoadFailure::NotWellFormed:
        // A line of 0 or less means the place isn't known, and the phrase then leaves it out.
        return detail.line > 0 ? QStringLiteral("chybné XML na řádku %1").arg(detail.line)
                               : QStringLiteral("chybné XML");
    case LoadFailure::TooLarge:
        return address ? QStringLiteral("odpověď serveru je příliš velká") : QStringLiteral("soubor je příliš velký");
    case LoadFailure::NoRoot:
        return QStringLiteral("dokument nemá kořenový prvek");
    case LoadFailure::NoPlayers:
        return QStringLiteral("chybí prvek players");
    case LoadFailure::NoPlayer:
        return QStringLiteral("players neobsahuje žádného hráče");
    case LoadFailure::NotText:
        // Here and for NotAnInteger the detail's word goes in untranslated, unlike NotAPlayer,
        // which puts it into Czech first.
        return QStringLiteral("hráč %1: %2 není jen text").arg(player, what);
    case LoadFailure::NotAnInteger:
        return QStringLiteral("hráč %1: %2 není číslo").arg(player, what);
    case LoadFailure::NotAPlayer:
        // For player 4 and the detail "text" this gives "na místě hráče 4 je text".
        return QStringLiteral("na místě hráče %1 je %2").arg(player, inPlaceOfPlayer(detail.what));
    case LoadFailure::NoSuchHost:
        return QStringLiteral("server nebyl nalezen");
    case LoadFailure::Refused:
        return QStringLiteral("server odmítl spojení");
    case LoadFailure::Tls:
        return QStringLiteral("zabezpečené spojení selhalo");
    case LoadFailure::HttpStatus:
        return QStringLiteral("server odpověděl HTTP %1").arg(detail.httpStatus);
    case LoadFailure::Redirect:
        return QStringLiteral("nepřípustné přesměrování");
    case LoadFailure::TimedOut:
        return QStringLiteral("server neodpověděl do %1 s").arg(seconds(detail.waited));
    case LoadFailure::FetchFailed:
        return QStringLiteral("stažení selhalo");
    }
    return QStringLiteral("neznámá chyba");
}

QString failureCause(const roster::LoadResult& load, RosterOrigin origin)
{
    // No kind means the load didn't fail. The empty string for it differs from a failure of kind
    // Other, which still gets a phrase.
    const auto& kind = load.failureKind();
    return kind ? failureCause(*kind, load.failureDetail(), origin) : QString();
}

QString failureMark(const roster::LoadResult& load, RosterOrigin origin)
{
    // The opening is there whatever the load holds, so call this for failed loads; a load without
    // a failure would get the bare opening.
    QString mark = origin == RosterOrigin::Address ? QStringLiteral("adresu nelze načíst")
                                                   : QStringLiteral("soubor nelze načíst");
    const QString cause = failureCause(load, origin);
    if (!cause.isEmpty())
        mark += QStringLiteral(": ") + cause;
    return mark;
}
