/*
 * Checks the Czech words a user reads when a roster can't be loaded, from the bare phrase up to
 * the window. A failure is a LoadFailure kind with a FailureDetail holding its numbers, and
 * failureCause() turns the two, with the origin, into a phrase. The first table makes these by
 * hand, the second gets them from RosterReader fed with broken XML, and a further test from fetch
 * results passed through loadFetched(). The last tests load through the form and look at the note
 * in the list, its text and its pixels.
 */
#include "FailureCause.h"
#include "FetchedRoster.h"
#include "FormHarness.h"
#include "PlayerListView.h"
#include "QtPrinting.h"
#include "RosterReader.h"
#include "RowName.h"
#include "ServerWrites.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <set>

namespace {

using roster::FailureDetail;
using roster::LoadFailure;

FailureDetail detail(long long line, std::uint64_t player, const char* what, int status = 0, int waitedMs = 0)
{
    FailureDetail d;
    d.line = line;
    d.player = player;
    d.what = what;
    d.httpStatus = status;
    // Given in milliseconds so that a row can hold a fraction of a second, such as 2500.
    d.waited = std::chrono::milliseconds(waitedMs);
    return d;
}

// One failure and its phrase for both origins. The two phrases differ only for CannotOpen and
// TooLarge, where the file's wording wouldn't suit an address.
struct CauseCase {
    const char* name;
    LoadFailure kind;
    FailureDetail detail;
    const char* file;    // as a file's failure
    const char* address; // as an address's failure
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type; without it a failing row would be printed as raw bytes.
void PrintTo(const CauseCase& c, std::ostream* out)
{
    *out << c.name;
}

// Shows how the details enter the phrases. A line of 3 adds "na řádku 3", while a line of 0 leaves
// the place out. Element names such as zone or class stand in the phrase as they are, but "a
// comment" is turned into "komentář". A wait of 10000 ms reads "10 s" and one of 2500 ms "2,5 s",
// with the Czech decimal comma and no needless ",0".
const CauseCase kCauses[] = {
    {"other", LoadFailure::Other, {}, "neznámá chyba", "neznámá chyba"},
    {"no file name", LoadFailure::NoFileName, {}, "chybí název souboru", "chybí název souboru"},
    {"no such file", LoadFailure::NotFound, {}, "soubor neexistuje", "soubor neexistuje"},
    {"permission denied", LoadFailure::PermissionDenied, {}, "přístup k souboru odepřen", "přístup k souboru odepřen"},
    {"cannot open", LoadFailure::CannotOpen, {}, "soubor nelze otevřít", "adresu nelze použít"},
    {"not a regular file", LoadFailure::NotARegularFile, {}, "není to obyčejný soubor", "není to obyčejný soubor"},
    {"read failed", LoadFailure::ReadFailed, {}, "soubor nelze přečíst", "soubor nelze přečíst"},
    {"changed while read", LoadFailure::ChangedWhileRead, {}, "soubor se během čtení změnil",
     "soubor se během čtení změnil"},
    {"keeps changing", LoadFailure::KeepsChanging, {}, "soubor se pořád mění", "soubor se pořád mění"},
    {"not well-formed at a line", LoadFailure::NotWellFormed, detail(3, 0, ""), "chybné XML na řádku 3",
     "chybné XML na řádku 3"},
    {"not well-formed at no line", LoadFailure::NotWellFormed, {}, "chybné XML", "chybné XML"},
    {"too large", LoadFailure::TooLarge, {}, "soubor je příliš velký", "odpověď serveru je příliš velká"},
    {"no root", LoadFailure::NoRoot, {}, "dokument nemá kořenový prvek", "dokument nemá kořenový prvek"},
    {"no players", LoadFailure::NoPlayers, {}, "chybí prvek players", "chybí prvek players"},
    {"no player", LoadFailure::NoPlayer, {}, "players neobsahuje žádného hráče", "players neobsahuje žádného hráče"},
    {"not text", LoadFailure::NotText, detail(0, 4, "zone"), "hráč 4: zone není jen text", "hráč 4: zone není jen text"},
    {"class not a number", LoadFailure::NotAnInteger, detail(0, 2, "class"), "hráč 2: class není číslo",
     "hráč 2: class není číslo"},
    {"race not a number", LoadFailure::NotAnInteger, detail(0, 12, "race"), "hráč 12: race není číslo",
     "hráč 12: race není číslo"},
    {"comment where a player belongs", LoadFailure::NotAPlayer, detail(0, 5, "a comment"), "na místě hráče 5 je komentář",
     "na místě hráče 5 je komentář"},
    {"text where a player belongs", LoadFailure::NotAPlayer, detail(0, 2, "text"), "na místě hráče 2 je text",
     "na místě hráče 2 je text"},
    {"no such host", LoadFailure::NoSuchHost, {}, "server nebyl nalezen", "server nebyl nalezen"},
    {"refused", LoadFailure::Refused, {}, "server odmítl spojení", "server odmítl spojení"},
    {"tls", LoadFailure::Tls, {}, "zabezpečené spojení selhalo", "zabezpečené spojení selhalo"},
    {"http status", LoadFailure::HttpStatus, detail(0, 0, "", 404), "server odpověděl HTTP 404",
     "server odpověděl HTTP 404"},
    {"redirect", LoadFailure::Redirect, {}, "nepřípustné přesměrování", "nepřípustné přesměrování"},
    {"timed out in whole seconds", LoadFailure::TimedOut, detail(0, 0, "", 0, 10000), "server neodpověděl do 10 s",
     "server neodpověděl do 10 s"},
    {"timed out in a fraction has a decimal comma", LoadFailure::TimedOut, detail(0, 0, "", 0, 2500),
     "server neodpověděl do 2,5 s", "server neodpověděl do 2,5 s"},
    {"fetch failed", LoadFailure::FetchFailed, {}, "stažení selhalo", "stažení selhalo"},
};

class FailureCauseText : public testing::TestWithParam<CauseCase> {};

TEST_P(FailureCauseText, IsAShortCzechPhrase)
{
    const CauseCase& c = GetParam();
    // The phrases in the table are UTF-8 bytes, so they are decoded before they are compared.
    EXPECT_EQ(failureCause(c.kind, c.detail, RosterOrigin::File), QString::fromUtf8(c.file));
    EXPECT_EQ(failureCause(c.kind, c.detail, RosterOrigin::Address), QString::fromUtf8(c.address));
}

INSTANTIATE_TEST_SUITE_P(Table, FailureCauseText, testing::ValuesIn(kCauses), testsupport::nameOfRow);

// Guards the table against a new kind without a phrase. It walks the enum from Other to
// FetchFailed, so it relies on these two being the first and the last value; a kind added behind
// FetchFailed is covered only once the loop's end is moved to it.
TEST(FailureCauseText, EveryKindHasARow)
{
    std::set<int> covered;
    // Rows that share a kind, such as the two for TimedOut, fall together in the set; one row is
    // enough for a kind to count as covered.
    for (const CauseCase& c : kCauses)
        covered.insert(static_cast<int>(c.kind));
    for (int kind = static_cast<int>(LoadFailure::Other); kind <= static_cast<int>(LoadFailure::FetchFailed); ++kind)
        EXPECT_TRUE(covered.contains(kind)) << "no row for kind " << kind;
}

// The numbers come along from where the failure was made, through the reader and the fetch.
struct MadeCase {
    // The bytes of a broken roster and the phrase expected for them, with the number the reader
    // itself must have found.
    const char* name;
    const char* bytes;
    const char* cause;
};

void PrintTo(const MadeCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailureCauseMade : public testing::TestWithParam<MadeCase> {};

TEST_P(FailureCauseMade, CarriesItsNumbersFromTheReader)
{
    const MadeCase& c = GetParam();
    // Goes through the real parser without a file on disk, so the line and the player number come
    // from the bytes and not from a detail written by hand.
    const roster::LoadResult load = roster::RosterReader().loadBytes(c.bytes);
    ASSERT_TRUE(load.failed());
    // This overload takes the kind and the detail out of the result. The reader's own
    // load.failureCause() is printed only when the check fails, to tell what it made of the bytes.
    EXPECT_EQ(failureCause(load, RosterOrigin::File), QString::fromUtf8(c.cause)) << load.failureCause();
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailureCauseMade,
    testing::Values(
        MadeCase{"tag mismatch on line 3", "<vardello>\n<players>\n</vardello>", "chybné XML na řádku 3"},
        MadeCase{"class of the second player",
                 "<vardello><players><player><name>A</name><class>1</class><race>1</race></player>"
                 "<player><name>B</name><class>x</class><race>1</race></player></players></vardello>",
                 "hráč 2: class není číslo"},
        MadeCase{"race of the first player",
                 "<vardello><players><player><name>A</name><class>1</class><race></race></player></players>"
                 "</vardello>",
                 "hráč 1: race není číslo"},
        MadeCase{"a name with an element inside",
                 "<vardello><players><player><name>A<b/></name><class>1</class><race>1</race></player></players>"
                 "</vardello>",
                 "hráč 1: name není jen text"},
        MadeCase{"a comment after the first player",
                 "<vardello><players><player><name>A</name><class>1</class><race>1</race></player><!-- x -->"
                 "</players></vardello>",
                 "na místě hráče 2 je komentář"},
        MadeCase{"text after the first player",
                 "<vardello><players><player><name>A</name><class>1</class><race>1</race></player>navíc"
                 "</players></vardello>",
                 "na místě hráče 2 je text"},
        MadeCase{"no players element", "<vardello><servername>S</servername></vardello>", "chybí prvek players"}),
    testsupport::nameOfRow);

TEST(FailureCauseMade, AFetchKeepsItsStatusAndItsTime)
{
    fetch::FetchResult notFound;
    notFound.failure = fetch::FetchFailure::Status;
    notFound.status = 404;
    // The English cause travels with the result but must not show up in the mark, which is put
    // together from the kind and the status alone: the expected text has 404 and no "Not Found".
    notFound.cause = QStringLiteral("HTTP status 404 Not Found");
    EXPECT_EQ(failureMark(fetch::loadFetched(notFound), RosterOrigin::Address),
              QStringLiteral("adresu nelze načíst: server odpověděl HTTP 404"));

    fetch::FetchResult silent;
    silent.failure = fetch::FetchFailure::TimedOut;
    // Ten seconds become 10000 ms in the failure's detail and come out as "do 10 s", so the time
    // survives the change of type and of unit.
    silent.waited = std::chrono::seconds(10);
    silent.cause = QStringLiteral("no answer from localhost within 10 s");
    EXPECT_EQ(failureMark(fetch::loadFetched(silent), RosterOrigin::Address),
              QStringLiteral("adresu nelze načíst: server neodpověděl do 10 s"));
}

// A load by the button: the cause stands in grey below the rows it added, until the next load.
struct NoteCase {
    const char* name;
    const char* fixture; // nullptr: a file that doesn't exist
    // The whole text of the note, without the "nelze načíst" opening that failureMark() puts
    // before a cause.
    const char* note;
};

void PrintTo(const NoteCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailureNote : public testing::TestWithParam<NoteCase> {};

TEST_P(FailureNote, StandsGreyBelowTheRowsUntilTheNextLoad)
{
    const NoteCase& c = GetParam();
    QTemporaryDir folder;
    FormHarness window;
    window.form->resize(507, 388);
    BoxSeen box;
    // Has to be arranged before the load, because the box appears and is answered while load() is
    // still running; box.shown is checked straight after it.
    window.answerNextBox(box, Qt::Key_Enter);
    // Nothing creates nikde.xml in the fresh temporary folder, so this path gives the missing
    // file.
    window.load(c.fixture ? fixture(c.fixture) : folder.filePath(QStringLiteral("nikde.xml")));
    ASSERT_TRUE(box.shown);
    EXPECT_EQ(box.text, "Nepodařilo se načíst online hráče!") << "the box stays as it was";
    FormHarness::settle();
    auto* list = qobject_cast<PlayerListView*>(window.list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->note(), QString::fromUtf8(c.note));

    // The note's own pixels are found by difference: the list is drawn with the note, then without
    // it, and each pixel that changed belongs to the note. Both pictures must have the same size
    // for that.
    const QImage with = list->viewport()->grab().toImage();
    list->setNote({});
    FormHarness::settle();
    const QImage without = list->viewport()->grab().toImage();
    // Put back so that the good load at the end has a note to clear; otherwise the last check
    // would pass on a note already empty.
    list->setNote(QString::fromUtf8(c.note));
    ASSERT_EQ(with.size(), without.size());
    // Stays -1 in an empty list, and then the note may be drawn at any height, as y starts at 0.
    int lowest = -1;
    // The bottom of the last row in the viewport's coordinates, the same ones the grabbed picture
    // uses. Everything the note draws has to lie below it.
    if (const int rows = window.rows()->rowCount(); rows > 0)
        lowest = list->visualRect(window.rows()->index(rows - 1, 0)).bottom();
    int drawn = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y))
                continue;
            ++drawn;
            ASSERT_GT(y, lowest) << "the note is drawn over a row at " << x << "," << y;
            const QColor ink = with.pixelColor(x, y);
            // Grey means that the three channels are nearly equal; the small allowance leaves room
            // for blending at the edges of letters. An ink of (130, 128, 127) gives 2 + 1 = 3 and
            // passes, while (200, 120, 120) gives 80 and fails.
            ASSERT_LE(std::abs(ink.red() - ink.green()) + std::abs(ink.green() - ink.blue()), 6)
                << "not grey at " << x << "," << y;
        }
    }
    // The loop alone would also pass for a note that isn't painted, as no pixel would differ.
    EXPECT_GT(drawn, 0);

    // One complete player, the least that loads without a failure; a roster without players would
    // be a failure of its own.
    testsupport::writeFile(folder.filePath(QStringLiteral("dobry.xml")),
              "<vardello><players><player><name>A</name><class>1</class><race>1</race></player></players>"
              "</vardello>");
    window.load(folder.filePath(QStringLiteral("dobry.xml")));
    EXPECT_EQ(list->note(), QString()) << "a good load clears it";
}

// The two rows take both ways through the pixel check: one with rows above the note, one with an
// empty list where no row bounds it.
INSTANTIATE_TEST_SUITE_P(Table, FailureNote,
                         testing::Values(NoteCase{"below the rows a bad class left", "bad-class.xml",
                                                  "hráč 3: class není číslo"},
                                         NoteCase{"in the empty list of a missing file", nullptr, "soubor neexistuje"}),
                         testsupport::nameOfRow);

} // namespace
