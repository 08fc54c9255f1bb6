// A roster file served over the loopback, for the benchmark and for trying the viewer on an
// address: serve-roster FILE prints the http and https addresses of /roster.xml, one per line,
// and serves the file until it is stopped. Each request reads the file again if it changed, with
// an ETag and a Last-Modified of its version; a request that carries them gets a 304.

#include "WebServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

struct Version {
    QDateTime modified;
    qint64 size = -1;
    QByteArray body;
    QByteArray etag;
    QByteArray lastModified;
};

// The file as it is now, read again only when its size or time stamp moved.
const Version& current(const QString& path, Version& version)
{
    const QFileInfo info(path);
    if (info.lastModified() == version.modified && info.size() == version.size)
        return version;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return version;
    version.body = file.readAll();
    version.modified = info.lastModified();
    version.size = info.size();
    version.etag = '"' + QCryptographicHash::hash(version.body, QCryptographicHash::Sha1).toHex() + '"';
    version.lastModified = QLocale::c()
                               .toString(info.lastModified().toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                               .toLatin1();
    return version;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: serve-roster FILE\n", stderr);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const QString path = QFile::decodeName(argv[1]);
    testsupport::WebServer server;
    Version version;
    server.route("/roster.xml", [&](const testsupport::WebRequest& request) {
        const Version& now = current(path, version);
        return testsupport::WebResponse::document(request, now.body, now.etag, now.lastModified);
    });
    std::printf("%s\n%s\n", server.http("/roster.xml").toEncoded().constData(),
                server.https("/roster.xml").toEncoded().constData());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
