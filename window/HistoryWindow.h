#pragma once

#include "HistoryExport.h"

#include <QWidget>

#include <memory>
#include <optional>

class HistoryEventModel;
class HistoryOnlineLabel;
class HistoryPlot;
class QButtonGroup;
class QComboBox;
class QTimer;
class QCompleter;
class QLabel;
class QLineEdit;
class QStringListModel;
class QToolButton;
class QTreeView;

namespace follow {
class RecordingHistorySource;
class SessionHistory;
}

// "Historie": a window of its own beside the main one, not modal, showing the live session's
// player count over time above the list of its events, newest first. It follows the session as
// it grows; Ctrl+C in the list copies the selected events as tab-separated lines. Esc or Ctrl+W
// closes it, and Ctrl+Q asks for the program's end (quitRequested). Above the plot, the ranges it
// shows ("1 h" to "vše"); beside them a player's name (completed from the names the history
// holds), whose sessions the plot then draws, whose time online in the range shown is written
// beside it, and whose events alone the list shows. Every widget's objectName is its field name.
class HistoryWindow : public QWidget {
    Q_OBJECT

public:
    explicit HistoryWindow(QWidget* parent = nullptr);
    ~HistoryWindow() override;
    HistoryWindow(const HistoryWindow&) = delete;
    HistoryWindow& operator=(const HistoryWindow&) = delete;

    // The session's history, shown from its start: a new session's, or the same one begun anew.
    // The owner keeps it alive while it is set.
    void setHistory(const follow::SessionHistory* history);
    // The history has grown.
    void historyGrew();
    // Ctrl+C: the selected events onto the clipboard.
    void copySelection() const;

    // A recording instead of a live session: read-only, one roster at a time (the rosterBox
    // chooses among several), following what a recorder adds to it once a second. The events
    // list shows the newest events of the range shown, as many as a session keeps. Why the file
    // can't be read, in one line, when it can't; the window is then as it was.
    [[nodiscard]] std::optional<QString> openRecording(const QString& path);
    [[nodiscard]] follow::RecordingHistorySource* recording() const { return recording_.get(); }
    // Reads what the recorder added since; the timer calls it.
    void followRecording();
    // "Otevřít záznam…": a recording chosen in the program's own dialog, in a window of its own
    // that goes when closed.
    void chooseRecording();

    // "Exportovat…": the counts, sessions or events of the range shown as CSV. The live
    // session's name the roster as `setRosterName` gave it; a history of another kind (a
    // recording) gives its own exporter, used instead while set.
    void setRosterName(const QString& name);
    void setExporter(HistoryExporter exporter);
    // Writes the table of the range shown into `path`; why not, in one line. Nothing is written
    // while there is nothing to show.
    [[nodiscard]] std::optional<QString> exportTo(follow::HistoryTable table, const QString& path) const;
    // Asks for the file in the program's own dialog, then writes it; a failure is shown in a box.
    void chooseExport(follow::HistoryTable table);

signals:
    // Ctrl+Q: the user wants the program to end, as from the main window.
    void quitRequested();

private:
    void playerTyped(const QString& text);
    void showOnline();
    void syncRangeButtons();
    void recordingShown();
    void showRecordingEvents();

    HistoryPlot* plot_ = nullptr;
    QTreeView* events_ = nullptr;
    HistoryEventModel* model_ = nullptr;
    QButtonGroup* ranges_ = nullptr;
    QLineEdit* player_ = nullptr;
    QCompleter* completer_ = nullptr;
    QStringListModel* names_ = nullptr;
    HistoryOnlineLabel* online_ = nullptr;
    QToolButton* exportButton_ = nullptr;
    QToolButton* openButton_ = nullptr;
    QComboBox* rosterBox_ = nullptr;
    QTimer* followTimer_ = nullptr;
    QTimer* eventsTimer_ = nullptr;
    std::unique_ptr<follow::RecordingHistorySource> recording_;
    // The recording's events of the range shown, as a session's history, which the list shows.
    std::unique_ptr<follow::SessionHistory> recordingEvents_;
    const follow::SessionHistory* history_ = nullptr;
    QString rosterName_;
    HistoryExporter exporter_;
};
