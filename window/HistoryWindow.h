#pragma once

#include <QWidget>

class HistoryEventModel;
class HistoryPlot;
class QButtonGroup;
class QCompleter;
class QLabel;
class QLineEdit;
class QStringListModel;
class QTreeView;

namespace follow {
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

    // The session's history, shown from its start: a new session's, or the same one begun anew.
    // The owner keeps it alive while it is set.
    void setHistory(const follow::SessionHistory* history);
    // The history has grown.
    void historyGrew();
    // Ctrl+C: the selected events onto the clipboard.
    void copySelection() const;

signals:
    // Ctrl+Q: the user wants the program to end, as from the main window.
    void quitRequested();

private:
    void playerTyped(const QString& text);
    void showOnline();
    void syncRangeButtons();

    HistoryPlot* plot_ = nullptr;
    QTreeView* events_ = nullptr;
    HistoryEventModel* model_ = nullptr;
    QButtonGroup* ranges_ = nullptr;
    QLineEdit* player_ = nullptr;
    QCompleter* completer_ = nullptr;
    QStringListModel* names_ = nullptr;
    QLabel* online_ = nullptr;
};
