// A roster may point outside itself: external entities, an external DTD,
// parameter entities, XInclude, style sheets, schema locations. None of these
// is ever fetched: the load reads the file it is given and nothing else. Each
// case points at a regular file that is watched for opens, at a FIFO whose
// opening would block (no one writes to it), and at a listening loopback port
// that must see no connection.

#include "FaultTestSupport.h"
#include "FileDescriptor.h"
#include "SmallRoster.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace roster::testing {
namespace {

using testsupport::nameOfRow;

using testsupport::FileDescriptor;

// The three things a fetch would touch, and the means to see that it did.
class Bait {
public:
    // Both descriptors are non-blocking, so asking whether something happened returns at once when
    // nothing did.
    explicit Bait(const ScratchDir& dir)
        : file_(dir / "secret.ent"), fifo_(dir / "blocking.ent"), watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          listener_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        // The file is written before the watch is set. The watch needs an existing path, and a
        // later write would itself be recorded as an open.
        writeBytes(file_, "SECRET");
        // Opening a FIFO for reading blocks until a writer opens it, and none does here, so a load
        // that tried would hang and not merely leave an event.
        if (::mkfifo(fifo_.c_str(), 0644) != 0)
            throw std::runtime_error("mkfifo failed");
        // One inotify instance holds both watches, so a single read later answers for the file and
        // the FIFO together.
        for (const auto& path : {file_, fifo_})
            if (::inotify_add_watch(watch_.get(), path.c_str(), IN_OPEN | IN_ACCESS) < 0)
                throw std::runtime_error("inotify_add_watch failed");

        // The port stays 0, which lets the kernel pick a free one, so tests running side by side
        // don't collide. getsockname then reports which port it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Once the socket listens, the kernel completes connections by itself and queues them. A
        // contact made during the load is therefore still there to be accepted afterwards.
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_.get(), 8) != 0 ||
            ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on the loopback");
        port_ = ntohs(address.sin_port);
    }

    // Puts the real paths and port into a document's placeholders. These exist only once the bait
    // is built, so the table of cases can't hold them.
    [[nodiscard]] std::string fill(std::string text) const
    {
        replaceAll(text, "{FILE}", file_.string());
        replaceAll(text, "{FIFO}", fifo_.string());
        replaceAll(text, "{PORT}", std::to_string(port_));
        return text;
    }

    // Reading takes the queued events away, so each call tells only of what happened since the one
    // before. With no events the read fails at once and the answer is false. Which of the two
    // paths was opened isn't told apart.
    [[nodiscard]] bool fileTouched() const
    {
        // The kernel writes inotify_event records into the buffer, hence its alignment.
        alignas(inotify_event) char buffer[4096];
        return ::read(watch_.get(), buffer, sizeof buffer) > 0;
    }

    [[nodiscard]] bool portContacted() const
    {
        // Takes one connection off the queue. Only an empty queue counts as no contact; any other
        // error counts as one, so a broken listener fails the test instead of passing it.
        const int connection = ::accept(listener_.get(), nullptr, nullptr);
        if (connection < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
        ::close(connection);
        return true;
    }

    // Touch both baits the way a fetch would, so the test shows its watch sees it.
    void touchYourself() const
    {
        // Reading the file is enough to raise an open event. The FIFO is left alone, since opening
        // it here would block the test itself.
        readBytes(file_);
        const FileDescriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        // This succeeds without anyone calling accept, because the listener's queue takes the
        // connection. When it returns, portContacted has something to find.
        if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the loopback");
    }

private:
    static void replaceAll(std::string& text, std::string_view from, const std::string& to)
    {
        // The search goes on after the inserted text, so a replacement that contained the
        // placeholder would not be expanded again.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    std::filesystem::path file_;
    std::filesystem::path fifo_;
    FileDescriptor watch_;
    FileDescriptor listener_;
    // Kept in host byte order, as the documents print it in decimal; touchYourself turns it back
    // to network order.
    std::uint16_t port_ = 0;
};

// The three pieces of markup may each hold placeholders, because fill runs over the whole document
// after they are joined.
struct ExternalCase {
    const char* name;
    const char* prolog;     // before the root
    const char* rootExtra;  // inside the root's start tag
    // Raw markup, not only text: the XInclude case closes the element itself and opens a second
    // servername, and still expects the first one's name to be shown.
    const char* serverName; // the element's content as written
    std::optional<std::string> shownName; // none: the load must fail
    friend void PrintTo(const ExternalCase& c, std::ostream* out) { *out << c.name; }
};

class FaultExternal : public ::testing::TestWithParam<ExternalCase> {};

TEST_P(FaultExternal, NothingOutsideTheRosterIsOpened)
{
    const ExternalCase& c = GetParam();
    ScratchDir dir;
    const Bait bait(dir);
    const auto roster = dir / "vardello.xml";
    writeBytes(roster, bait.fill(std::string(c.prolog) + "<roster" + c.rootExtra + "><servername>" + c.serverName +
                                 "</servername>" + kOnePlayer + "</roster>\n"));

    // The load runs in a child process because one blocked on the FIFO or the port could not be
    // stopped from within the test. After 20 seconds it counts as hung. The child reports by its
    // exit code, 0 for the expected outcome, and the checks are made here in the parent.
    const ChildResult child = runInChild(
        [&] {
            const RecordingView view = loadFresh(roster.string());
            if (!c.shownName)
                return failedWithNothing(view) ? 0 : 1;
            // The label is compared as an optional, so one that was never set simply differs from
            // the expected text.
            const bool shown = view.failures.empty() && view.rows.size() == 1 &&
                               view.labels[0] == "Název Serveru: " + *c.shownName;
            return shown ? 0 : 1;
        },
        std::chrono::seconds(20));
    EXPECT_FALSE(child.hung) << "the load blocked: it opened the FIFO or waited on the port";
    EXPECT_TRUE(child.exited) << "the load died of signal " << child.signal;
    EXPECT_EQ(child.exitCode, 0) << "the load did not end as the roster alone says";
    // The events and connections wait in the kernel, so they can be asked for after the child is
    // gone. This must come before touchYourself, which leaves traces of its own.
    EXPECT_FALSE(bait.fileTouched()) << "the load opened the local file";
    EXPECT_FALSE(bait.portContacted()) << "the load connected to the loopback port";

    // The control: silence above proves something only if the bait can be set off. The checks
    // above have already emptied both queues, so what is found now comes from this touch.
    bait.touchYourself();
    EXPECT_TRUE(bait.fileTouched()) << "the watch on the file sees nothing";
    EXPECT_TRUE(bait.portContacted()) << "the watch on the port sees nothing";
}

// An external entity that isn't fetched stands for no characters at all.
INSTANTIATE_TEST_SUITE_P(
    Externals, FaultExternal,
    ::testing::Values(
        ExternalCase{"entity_to_a_local_file", "<!DOCTYPE roster [<!ENTITY e SYSTEM \"{FILE}\">]>", "", "a&e;b", "ab"},
        ExternalCase{"entity_to_a_file_url", "<!DOCTYPE roster [<!ENTITY e SYSTEM \"file://{FILE}\">]>", "", "a&e;b",
                     "ab"},
        ExternalCase{"entity_to_a_fifo", "<!DOCTYPE roster [<!ENTITY e SYSTEM \"{FIFO}\">]>", "", "a&e;b", "ab"},
        ExternalCase{"entity_over_loopback_http",
                     "<!DOCTYPE roster [<!ENTITY e SYSTEM \"http://127.0.0.1:{PORT}/e\">]>", "", "a&e;b", "ab"},
        ExternalCase{"entity_over_loopback_ftp", "<!DOCTYPE roster [<!ENTITY e SYSTEM \"ftp://127.0.0.1:{PORT}/e\">]>",
                     "", "a&e;b", "ab"},
        ExternalCase{"public_entity_over_loopback",
                     "<!DOCTYPE roster [<!ENTITY e PUBLIC \"-//V//E\" \"http://127.0.0.1:{PORT}/e\">]>", "", "a&e;b",
                     "ab"},
        ExternalCase{"external_entity_in_an_attribute_is_not_well_formed",
                     "<!DOCTYPE roster [<!ENTITY e SYSTEM \"{FILE}\">]>", " note=\"&e;\"", "a", std::nullopt},
        ExternalCase{"dtd_in_a_local_file", "<!DOCTYPE roster SYSTEM \"{FILE}\">", "", "Řeka", "Řeka"},
        ExternalCase{"dtd_in_a_fifo", "<!DOCTYPE roster SYSTEM \"{FIFO}\">", "", "Řeka", "Řeka"},
        ExternalCase{"dtd_over_loopback", "<!DOCTYPE roster PUBLIC \"-//V//D\" \"http://127.0.0.1:{PORT}/d.dtd\">",
                     "", "Řeka", "Řeka"},
        ExternalCase{"dtd_over_loopback_with_internal_subset",
                     "<!DOCTYPE roster SYSTEM \"http://127.0.0.1:{PORT}/d.dtd\" [<!ENTITY r \"Řeka\">]>", "", "&r;",
                     "Řeka"},
        ExternalCase{"parameter_entity_to_a_fifo", "<!DOCTYPE roster [<!ENTITY % p SYSTEM \"{FIFO}\"> %p;]>", "",
                     "Řeka", "Řeka"},
        ExternalCase{"parameter_entity_over_loopback",
                     "<!DOCTYPE roster [<!ENTITY % p SYSTEM \"http://127.0.0.1:{PORT}/p\"> %p;]>", "", "Řeka",
                     "Řeka"},
        ExternalCase{"unparsed_entity_and_notation",
                     "<!DOCTYPE roster [<!NOTATION n SYSTEM \"{FIFO}\"><!ENTITY u SYSTEM \"{FILE}\" NDATA n>]>", "",
                     "Řeka", "Řeka"},
        ExternalCase{"style_sheet_over_loopback",
                     "<?xml-stylesheet type=\"text/xsl\" href=\"http://127.0.0.1:{PORT}/s.xsl\"?>", "", "Řeka",
                     "Řeka"},
        ExternalCase{"schema_location_over_loopback", "",
                     " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                     " xsi:noNamespaceSchemaLocation=\"http://127.0.0.1:{PORT}/s.xsd\"",
                     "Řeka", "Řeka"},
        ExternalCase{"xinclude_of_a_local_file", "", " xmlns:xi=\"http://www.w3.org/2001/XInclude\"",
                     "Řeka</servername><xi:include href=\"{FILE}\" parse=\"text\"/><servername>x", "Řeka"}),
    nameOfRow);

} // namespace
} // namespace roster::testing
