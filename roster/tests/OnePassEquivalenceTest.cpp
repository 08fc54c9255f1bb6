// The one-pass read against the whole tree's lookups, which it replaced: for every file the two
// must show the same header fields, rows, pictures and failure. Files come from the fuzz corpus,
// the fixtures, and a generator of rosters of random shapes: fields missing, repeated, reordered
// and nested, elements in namespaces, entities, CDATA, comments, processing instructions, and
// tails that break the document.

#include "ReferenceLoad.h"
#include "RosterReader.h"
#include "SameOutcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace roster::testing {
namespace {

// Binary mode keeps line ends and encoded bytes as they lie on disk, so the in-memory loads get
// what the file holds. A file that can't be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory iteration has no set order, so the paths are sorted to make runs repeat in the same
// order. The extension is compared as written: a file ending in .XML is passed over. A folder that
// doesn't exist throws and fails the test.
std::vector<std::filesystem::path> xmlFilesUnder(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(OnePassEquivalence, HoldsForEveryCorpusFileAndFixture)
{
    std::vector<std::filesystem::path> files;
    for (const char* folder : {ROSTER_FUZZ_CORPUS, ROSTER_TEST_DATA, WINDOW_TEST_DATA}) {
        const auto found = xmlFilesUnder(folder);
        files.insert(files.end(), found.begin(), found.end());
    }
    files.emplace_back(VARDELLO_SAMPLE);
    // Folders that exist but hold next to nothing would let the loop below pass having compared
    // almost nothing, so a floor on the count comes first.
    ASSERT_GE(files.size(), 20U) << "the fixtures were not found";
    // One reader serves all the files, so anything a load leaves behind in it shows as a
    // difference in a later file.
    RosterReader reader;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        // Each file is compared twice, once read by its path and once from bytes already in
        // memory, because these are separate entry points of the reader and of the reference.
        const LoadResult byName = reader.load(file.string());
        EXPECT_EQ(differenceBetween(byName, reference::load(file.string())), "");
        const std::string bytes = readFile(file);
        EXPECT_EQ(differenceBetween(reader.loadBytes(bytes), reference::loadBytes(bytes)), "");
    }
}

// Rosters of random shapes, built from pieces that each rule of the lookups meets.
class RandomRoster {
public:
    // The seed decides the whole document, so the seed printed by a failing test is enough to
    // build it again. That holds for one compiler and standard library: the results of the
    // distributions and of std::shuffle aren't fixed by the C++ standard.
    explicit RandomRoster(unsigned seed) : random_(seed) {}

    std::string document()
    {
        // Drawn before anything else, because name(), declarations() and attributes() all read it.
        // The repeated 0 leaves two documents in five without namespaces.
        namespaces_ = pick({0, 0, 1, 2, 3});
        const std::string root = pick<std::string>({"vardello", "vardello", "r", "Server.Snapshot-2", "players"});
        const std::string rootName = name(root);
        std::string body = "<" + rootName + declarations() + ">";
        std::vector<std::string> parts;
        // Each header field is missing in one roster of five, doubled in one of five and single in
        // the rest. The doubles test which copy a lookup takes.
        for (const char* header : {"servername", "owner", "maxplayers"})
            for (int copies = pick({0, 1, 1, 1, 2}); copies > 0; --copies)
                parts.push_back(textElement(header));
        for (int copies = pick({0, 1, 1, 1, 1, 1, 1, 1, 2}); copies > 0; --copies)
            parts.push_back(players());
        for (int extra = pick({0, 0, 1, 2}); extra > 0; --extra)
            parts.push_back(other());
        // Mixing the parts lets header fields come after the players, and lets a second players
        // element come before or between them.
        shuffle(parts);
        for (const auto& part : parts)
            body += space() + part;
        body += space() + "</" + rootName + ">";
        if (chance(0.05))
            body += "<!-- after --><?pi after?>";

        std::string out;
        if (chance(0.7))
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        // A reference to an entity never declared breaks the document: mostly they are declared.
        const bool usesEntities = body.find('&') != std::string::npos;
        // The body is built first because this choice depends on it. The search finds any
        // ampersand, so &amp; counts as well as the declared entities. Among the entities, t and n
        // are plain text, el brings a child element into a field, and p expands to a whole player.
        if (usesEntities ? chance(0.95) : chance(0.2))
            out += "<!DOCTYPE r [<!ENTITY t \"Řeka\"><!ENTITY el \"<b>x</b>\"><!ENTITY n \"7\">"
                   "<!ENTITY p \"<player><name>E</name><class>2</class><race>3</race></player>\">]>\n";
        if (chance(0.2))
            out += "<!-- before the root -->";
        // The tail is broken last, over the prologue and the body together, so a cut can also fall
        // inside the XML declaration or the DOCTYPE.
        return breakTail(out + body);
    }

private:
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    // A choice written several times is that much likelier: in {0, 1, 1, 1, 2} the 1 comes up
    // three times in five. The list must not be empty, since size() - 1 would wrap around to a
    // huge index.
    template <typename T>
    T pick(std::initializer_list<T> choices)
    {
        std::vector<T> all(choices);
        return all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(random_)];
    }
    int pick(std::initializer_list<int> choices) { return pick<int>(choices); }
    // Three calls in ten keep the order given. In player(), which calls this only half the time,
    // 0.5 × 0.7 leaves about 35 players in a hundred with their fields mixed.
    void shuffle(std::vector<std::string>& parts)
    {
        if (chance(0.7))
            std::shuffle(parts.begin(), parts.end(), random_);
    }

    // 0: no namespaces; 1: a default one on the root; 2: prefixes bound to URIs that differ only
    // in case, and to another; 3: the same with a default namespace too.
    std::string declarations()
    {
        switch (namespaces_) {
        case 1:
            return " xmlns=\"urn:A\"";
        case 2:
            return " xmlns:p=\"urn:a\" xmlns:q=\"urn:A\" xmlns:s=\"urn:b\"";
        case 3:
            return " xmlns=\"urn:a\" xmlns:p=\"urn:a\" xmlns:q=\"urn:A\" xmlns:s=\"urn:b\"";
        default:
            return "";
        }
    }

    // Prefixes are used only in modes 2 and 3, where the root binds p, q and s; elsewhere they
    // would be unbound and break the document. The result is random, so a caller keeps it and uses
    // the same one for the start and end tags.
    std::string name(const std::string& local)
    {
        if (namespaces_ < 2 || chance(0.8))
            return local;
        return pick<std::string>({"p:", "q:", "s:"}) + local;
    }

    // Sometimes an element moves its subtree into another default namespace, or out of any.
    std::string attributes()
    {
        // Without namespaces on the root no xmlns is added here, so that mode stays free of them
        // throughout. An attribute that is added is then a plain id, which should change nothing
        // in either read.
        if (namespaces_ == 0 || !chance(0.08))
            return chance(0.05) ? " id=\"1\"" : "";
        return pick<std::string>({" xmlns=\"\"", " xmlns=\"urn:b\"", " xmlns=\"urn:a\""});
    }

    std::string space() { return pick<std::string>({"", "\n  ", " ", "\t", "\r\n"}); }

    std::string text()
    {
        // Mostly edges of number reading: blanks before and after, signs, three ways to write
        // hexadecimal, a bare prefix with no digits, and 4294967296, which is two to the 32nd and
        // too large for 32 bits. The entities t and n need the DOCTYPE that document() adds.
        return pick<std::string>({"",        "1",          "60",         " 7",  "-3",    "+0", "$1F",
                                  "x10",     "0X7fffffff", "4294967296", "abc", "Šárka", "  ", "Údolí Řeky",
                                  "a&amp;b", "&#x41;",     "&t;",        "&n;", "1 ",    "0x"});
    }

    // What a field holds: text, nothing, CDATA, pieces, markup.
    std::string content()
    {
        // Plain text has four chances in thirteen, and each other shape one.
        switch (pick({0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) {
        case 1:
            return "";
        case 2:
            return "<![CDATA[" + text() + "]]>";
        case 3:
            return text() + "<![CDATA[" + text() + "]]>";
        case 4:
            return text() + "<!-- c -->" + text();
        case 5:
            return text() + "<b>" + text() + "</b>";
        case 6:
            return "<?pi x?>";
        case 7:
            return space() + "<![CDATA[" + text() + "]]>" + space();
        case 8:
            return "&el;";
        case 9:
            return text() + space() + text();
        default:
            return text();
        }
    }

    std::string textElement(const std::string& local)
    {
        const std::string n = name(local);
        // An empty-element tag, with no content at all, next to the fields that have a start and
        // an end tag with nothing between.
        if (chance(0.05))
            return "<" + n + attributes() + "/>";
        // Most fields read well, so that the players after them are reached too.
        std::string inside;
        // Race and class draw from number-like texts and the other fields from names, so that a
        // conversion doesn't stop most rosters at their first player.
        if (chance(0.8))
            inside = local == "race" || local == "class" ? pick<std::string>({"1", "2", "11", " 4", "$A", "&n;"})
                                                         : pick<std::string>({"Ota", "Šárka", "60", "", "&t;"});
        else
            inside = content();
        return "<" + n + attributes() + ">" + inside + "</" + n + ">";
    }

    std::string player(const std::string& local)
    {
        const std::string n = name(local);
        std::vector<std::string> parts;
        // Each field is missing from one player in ten and doubled in another one in ten.
        for (const char* field : {"name", "level", "race", "class", "zone", "map", "honor"})
            for (int copies = pick({0, 1, 1, 1, 1, 1, 1, 1, 1, 2}); copies > 0; --copies)
                parts.push_back(textElement(field));
        if (chance(0.1))
            parts.push_back(other());
        if (chance(0.5))
            shuffle(parts);
        std::string out = "<" + n + attributes() + ">";
        for (const auto& part : parts)
            out += space() + part;
        return out + space() + "</" + n + ">";
    }

    std::string players()
    {
        const std::string n = name("players");
        std::vector<std::string> parts;
        for (int copies = pick({0, 1, 1, 1, 2}); copies > 0; --copies)
            parts.push_back(textElement("playerscount"));
        // One child in ten has a name other than player, among them the name of the list itself
        // and that of a field, to show whether the two reads treat such a child alike.
        for (int count = pick({0, 1, 2, 3, 3, 4, 6}); count > 0; --count)
            parts.push_back(player(chance(0.9) ? "player" : pick<std::string>({"guest", "players", "name"})));
        // One list in six gets a child that isn't written as an element: a comment, loose text, an
        // instruction, CDATA or an entity. Of these &p; still becomes a player once expanded.
        for (int extra = pick({0, 0, 0, 0, 0, 1}); extra > 0; --extra)
            parts.push_back(pick<std::string>({"<!-- c -->", "stray", "<?pi?>", "<![CDATA[c]]>", "&p;", "&t;"}));
        shuffle(parts);
        std::string out = "<" + n + attributes() + ">";
        for (const auto& part : parts)
            out += space() + part;
        return out + space() + "</" + n + ">";
    }

    // This can call players(), which calls player(), which can call this again. The nesting dies
    // out: a list has 19/7 players on average, a tenth of them call this, and 0.7 × 0.3 of those
    // calls make a new list, so about 0.06 lists come from each.
    std::string other()
    {
        if (chance(0.3))
            return "<!-- note -->";
        if (chance(0.3))
            return "<x>" + players() + "</x>";
        return "<motd>" + content() + "</motd>";
    }

    // Some documents end badly: cut short, with markup after the root, or with a tag that
    // doesn't match.
    std::string breakTail(std::string out)
    {
        // Twelve documents in fifteen stay whole. A cut may leave anything from no bytes to all of
        // them, and may split a UTF-8 letter. Case 3 changes the last end tag, so </players>
        // becomes </zplayers>.
        switch (pick({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3})) {
        case 1:
            out.resize(std::uniform_int_distribution<std::size_t>(0, out.size())(random_));
            return out;
        case 2:
            return out + "<late/>";
        case 3:
            if (const std::size_t end = out.rfind("</"); end != std::string::npos)
                out.insert(end + 2, "z");
            return out;
        default:
            return out;
        }
    }

    // Every draw advances this one generator, so adding, removing or moving a draw changes the
    // documents that the seeds give.
    std::mt19937 random_;
    int namespaces_ = 0;
};

TEST(OnePassEquivalence, HoldsForRostersOfRandomShapes)
{
    RosterReader reader;
    std::size_t loaded = 0;
    std::size_t withRows = 0;
    constexpr unsigned kDocuments = 6000;
    for (unsigned seed = 1; seed <= kDocuments; ++seed) {
        const std::string xml = RandomRoster(seed).document();
        const LoadResult load = reader.loadBytes(xml);
        const std::string difference = differenceBetween(load, reference::loadBytes(xml));
        ASSERT_EQ(difference, "") << "seed " << seed << ":\n" << xml;
        loaded += load.failed() ? 0 : 1;
        // Rows are counted whether or not the load failed, apart from the count of loads.
        withRows += load.rowCount() > 0 ? 1 : 0;
    }
    // The shapes must reach both sides of the rules, or the comparison shows little.
    EXPECT_GT(loaded, kDocuments / 50) << "too few rosters load";
    // With 6000 documents the bounds are more than 120 loaded, more than 600 with rows, and fewer
    // than 5400 loaded.
    EXPECT_GT(withRows, kDocuments / 10) << "too few rosters have rows";
    EXPECT_LT(loaded, kDocuments * 9 / 10) << "too few rosters fail";
}

} // namespace
} // namespace roster::testing
