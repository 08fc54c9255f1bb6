#pragma once

#include <QString>
#include <QUrl>

namespace fetch {

// What the text in the file-name box (or on a command line, or in a drop) names: a local file,
// a roster on the web, or something the viewer refuses to open.
//
// Only text that starts with a scheme and "://" is an address, and so is anything starting with
// "file:"; everything else is a file name as it stands, so that a file called "a:b.xml" still
// opens as it always has.
struct RosterAddress {
    enum class Kind { FileName, Web, Refused };

    Kind kind = Kind::FileName;
    // FileName: the local path; a file: address becomes the path it names.
    QString fileName;
    // FileName: the name to open, as bytes: a name given as bytes (ofName) stays those bytes,
    // valid UTF-8 or not, unless it was a file: address; otherwise the path in the local encoding.
    QByteArray localName;
    // Web: the http or https address, user name and password known to be absent.
    QUrl url;
    // Refused: why, in a few words, for standard error and the tests.
    QString reason;

    [[nodiscard]] static RosterAddress parse(const QString& text);
    // A name as the program was given it (its argument's bytes, or the box's text encoded): the
    // one way from a name on the command line, in the box or in the live view to what is read.
    [[nodiscard]] static RosterAddress ofName(const QByteArray& name);
    // A dropped or given link, already parsed by whoever handed it over.
    [[nodiscard]] static RosterAddress fromUrl(const QUrl& url);
};

} // namespace fetch
