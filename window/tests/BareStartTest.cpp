#include "FilesUnder.h"
#include "FormHarness.h"
#include "QtPrinting.h"

#include "RecordingStore.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// An X server of the test's own; -displayfd has it say which display it took once it listens.
class VirtualScreen {
public:
    VirtualScreen()
    {
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                               QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1024x768x24")});
        while (!server_.canReadLine())
            if (!server_.waitForReadyRead(10000))
                return;
        display_ = u':' + QString::fromLatin1(server_.readLine()).trimmed();
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    ~VirtualScreen()
    {
        server_.terminate();
        if (!server_.waitForFinished(10000))
            server_.kill();
        server_.waitForFinished();
    }

    // Empty when the server did not start.
    [[nodiscard]] const QString& display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

xcb_atom_t atom(xcb_connection_t* x, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The top-level window whose title is `title`, as a person at the screen would find it.
std::optional<xcb_window_t> windowTitled(xcb_connection_t* x, const QByteArray& title)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const xcb_atom_t netName = atom(x, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(x, "UTF8_STRING");
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr), &std::free);
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> name(
            xcb_get_property_reply(x, xcb_get_property(x, 0, children[i], netName, utf8, 0, 256), nullptr),
            &std::free);
        if (name && QByteArray(static_cast<const char*>(xcb_get_property_value(name.get())),
                               xcb_get_property_value_length(name.get())) == title)
            return children[i];
    }
    return std::nullopt;
}

// What the window manager sends when the user closes a window.
void askToClose(xcb_connection_t* x, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(x, "WM_PROTOCOLS");
    message.data.data32[0] = atom(x, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(x);
}

// The window started bare on an X screen, as from a desktop without a session bus (a plain
// X session, a remote display): an empty home, no bus address, and a dbus-launch on PATH that
// records being run. Nothing may launch a bus or write to the home folder, and a close by the
// window manager ends the program cleanly (under the sanitizers: no leak reported).
TEST(BareStart, LaunchesNoBusAndWritesNothingIntoHome)
{
    const VirtualScreen screen;
    ASSERT_FALSE(screen.display().isEmpty()) << "Xvfb did not start";
    QTemporaryDir home, tools, runtime;
    ASSERT_TRUE(home.isValid() && tools.isValid() && runtime.isValid());
    const QString record = tools.filePath(QStringLiteral("dbus-launch-ran"));
    QFile launcher(tools.filePath(QStringLiteral("dbus-launch")));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.write("#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(record) + "'\nexit 1\n");
    launcher.close();
    ASSERT_TRUE(launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcessEnvironment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // The sanitizers' settings pass through, so that their build checks the close for leaks.
    for (const QString& name : system.keys())
        if (name.startsWith(QStringLiteral("ASAN_")) || name.startsWith(QStringLiteral("LSAN_")) ||
            name.startsWith(QStringLiteral("UBSAN_")))
            environment.insert(name, system.value(name));
    environment.insert(QStringLiteral("PATH"), tools.path() + QStringLiteral(":/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("DISPLAY"), screen.display());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(tools.path());
    program.start(QStringLiteral(VARDELLO_WINDOW_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    const XcbConnection x(xcb_connect(screen.display().toLatin1().constData(), nullptr));
    ASSERT_EQ(xcb_connection_has_error(x.get()), 0);
    std::optional<xcb_window_t> window;
    EXPECT_TRUE(eventually([&] { return (window = windowTitled(x.get(), "Vardello")).has_value(); }))
        << program.readAllStandardError().toStdString();
    if (window)
        askToClose(x.get(), *window);
    if (!program.waitForFinished(30000))
        program.kill();

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(record)) << "dbus-launch ran";
    EXPECT_EQ(testsupport::filesUnder(home.path()), QStringList()) << "nothing in the home folder";
}

// The history window alone on a recording, from an empty home: it shows (the main window does
// not), writes nothing into the home folder nor beside the recording, and closing it ends the
// program with 0.
TEST(BareStart, OnARecordingWritesNothingAndEndsWhenItsWindowCloses)
{
    const VirtualScreen screen;
    ASSERT_FALSE(screen.display().isEmpty()) << "Xvfb did not start";
    QTemporaryDir home, recordings, runtime;
    ASSERT_TRUE(home.isValid() && recordings.isValid() && runtime.isValid());
    const QString recording = recordings.filePath(QStringLiteral("rec.sqlite"));
    {
        auto store = follow::RecordingStore::open(QFile::encodeName(recording).toStdString());
        ASSERT_TRUE(std::holds_alternative<follow::RecordingStore>(store));
        follow::LoadToRecord load;
        load.roster = "a.xml";
        load.loadedAt = follow::RecordTime(std::chrono::milliseconds(1'798'131'600'000));
        load.names = {"Alena"};
        ASSERT_FALSE(std::get<follow::RecordingStore>(store).record(load));
    }
    const auto contents = [&] {
        QStringList files;
        for (const QString& name : testsupport::filesUnder(recordings.path())) {
            // SQLite's shared memory, which any reader writes; only that it is there counts.
            QFile file(recordings.filePath(name));
            const bool read = !name.endsWith(QStringLiteral("-shm")) && file.open(QIODevice::ReadOnly);
            files.push_back(name + u' ' + (read ? QString::fromLatin1(file.readAll().toHex()) : QString()));
        }
        return files;
    };
    const QStringList before = contents();

    QProcessEnvironment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys())
        if (name.startsWith(QStringLiteral("ASAN_")) || name.startsWith(QStringLiteral("LSAN_")) ||
            name.startsWith(QStringLiteral("UBSAN_")))
            environment.insert(name, system.value(name));
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("DISPLAY"), screen.display());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(runtime.path());
    program.start(QStringLiteral(VARDELLO_WINDOW_PROGRAM), {QStringLiteral("--history"), recording});
    ASSERT_TRUE(program.waitForStarted(10000));

    const XcbConnection x(xcb_connect(screen.display().toLatin1().constData(), nullptr));
    ASSERT_EQ(xcb_connection_has_error(x.get()), 0);
    std::optional<xcb_window_t> window;
    EXPECT_TRUE(eventually([&] {
        return (window = windowTitled(x.get(), QStringLiteral("Vardello — záznam rec.sqlite").toUtf8())).has_value();
    })) << program.readAllStandardError().toStdString();
    EXPECT_FALSE(windowTitled(x.get(), "Vardello")) << "the main window stays hidden";
    if (window)
        askToClose(x.get(), *window);
    if (!program.waitForFinished(30000))
        program.kill();

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(testsupport::filesUnder(home.path()), QStringList()) << "nothing in the home folder";
    EXPECT_EQ(contents(), before) << "the recording as it was";
}

} // namespace
