#pragma once

#include <QDialog>
#include <QFileIconProvider>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QCompleter;
class QFileSystemModel;
class QLineEdit;
class QListView;
class QListWidget;
class QListWidgetItem;
class QModelIndex;
class QToolButton;

// A small dialog for choosing one file to open: places to start from (the home
// folder, the folder it was opened in, the root), a folder line that completes
// what is typed, the folder's sub-folders first and then the files that match
// the chosen filter, each with the toolkit's icon, a box for the name and the
// filters. It exists because the toolkit's own file dialog records its history
// and last folder in a settings file when it closes, and this program writes no
// file. Filters read like "Soubory XML (*.xml)"; the first one starts chosen.
// It takes its parent's font, as the window's own controls do.
//
// Keys: Enter on a folder opens it, Backspace in the list or Alt+Up goes up,
// Alt+S, Alt+N and Alt+T go to the folder line, the name and the filters.
//
// To save, it names a file that need not exist: a name typed without a suffix gets the chosen
// filter's ("*.csv" gives ".csv"), and a file that exists is replaced only when the question
// "overwriteBox" is answered yes. The dialog itself writes nothing.
class FileDialog : public QDialog {
    Q_OBJECT

public:
    enum class Mode { Open, Save };

    FileDialog(QWidget* parent, const QString& title, const QString& startFolder, const QStringList& filters,
               Mode mode = Mode::Open);
    ~FileDialog() override;
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // Runs the dialog modally; the chosen file's absolute path, or nothing when cancelled.
    [[nodiscard]] static std::optional<QString> choose(QWidget* parent, const QString& title,
                                                       const QString& startFolder, const QStringList& filters);

    // The same for a file to save, the name box holding `suggestedName` at first.
    [[nodiscard]] static std::optional<QString> chooseToSave(QWidget* parent, const QString& title,
                                                             const QString& startFolder, const QStringList& filters,
                                                             const QString& suggestedName);

    void setFileName(const QString& name);
    [[nodiscard]] QString folder() const;
    void openFolder(const QString& path);
    // The file accepted last, as an absolute path.
    [[nodiscard]] QString chosenFile() const;

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFilter(int index);
    void activate(const QModelIndex& index);
    void goUp();
    void addPlace(const QString& label, const QString& path, const QIcon& icon);
    // Save mode: the name with the filter's suffix where it has none, and whether to go on with it.
    [[nodiscard]] QString withSuffix(const QString& path) const;
    [[nodiscard]] bool mayReplace(const QString& path);

    Mode mode_;
    QString folder_;
    QString chosen_;
    // Asked for icons from the models' reader threads; the models go first (see the destructor).
    QFileIconProvider icons_;
    QFileSystemModel* files_ = nullptr;
    QFileSystemModel* folders_ = nullptr;
    QLineEdit* folderEdit = nullptr;
    QCompleter* folderCompleter = nullptr;
    QToolButton* upButton = nullptr;
    QListWidget* placesList = nullptr;
    QListView* entryList = nullptr;
    QLineEdit* nameEdit = nullptr;
    QComboBox* typeBox = nullptr;
};
