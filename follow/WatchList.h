#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace follow {

// The players the user asked to be told about. Names are matched exactly, as the roster writes
// them (case counts, as it does for who joined). Nothing is stored: the list lives as long as the
// program, filled from the command line and the list's context menu.
class WatchList {
public:
    WatchList() = default;
    explicit WatchList(const QStringList& names);

    void add(const QString& name);
    void remove(const QString& name);
    [[nodiscard]] bool contains(const QString& name) const { return names_.contains(name); }
    [[nodiscard]] bool empty() const { return names_.isEmpty(); }
    // The names watched, sorted as their characters' codes sort.
    [[nodiscard]] QStringList names() const;

    // What one reload tells the user: the watched players among those who joined and who left,
    // one line each ("Připojil se: Alena, Bohdan", "Odpojil se: Cyril"), the first as the
    // summary. None when no watched player came or went.
    //
    // A notice stays small whatever the roster holds: a line names at most kNamesShown players
    // and counts the rest ("… a 3 dalších"), a name longer than kNameLength characters ends in
    // "…", and a line break or other control character in a name reads as a space, so each
    // line stays one line. The texts are plain; markup is the sender's to escape.
    static constexpr int kNamesShown = 5;
    static constexpr int kNameLength = 64;
    struct Notice {
        QString summary;
        QString body;
        friend bool operator==(const Notice&, const Notice&) = default;
    };
    [[nodiscard]] std::optional<Notice> noticeFor(const QStringList& joined, const QStringList& left) const;

private:
    // Watched names in the order given, each once: a second Alena joining is still one Alena.
    [[nodiscard]] QStringList watchedAmong(const QStringList& names) const;

    QSet<QString> names_;
};

// `lead` and the names as one short line, as a notice shows them: at most WatchList::kNamesShown
// names, the rest counted ("… a 3 dalších"), each cut at WatchList::kNameLength characters and
// with its control characters as spaces.
[[nodiscard]] QString namesLine(const QString& lead, const QStringList& names);

} // namespace follow
