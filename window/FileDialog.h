#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QListView;
class QModelIndex;
class QToolButton;

// A small dialog for choosing one file to open: the folder's sub-folders and
// the files that match the chosen filter, a box for the name and the filters.
// It exists because the toolkit's own file dialog records its history and
// last folder in a settings file when it closes, and this program writes no
// file. Filters read like "Soubory XML (*.xml)"; the first one starts chosen.
class FileDialog : public QDialog {
    Q_OBJECT

public:
    FileDialog(QWidget* parent, const QString& title, const QString& startFolder, const QStringList& filters);

    // Runs the dialog modally; the chosen file's absolute path, or nothing when cancelled.
    [[nodiscard]] static std::optional<QString> choose(QWidget* parent, const QString& title,
                                                       const QString& startFolder, const QStringList& filters);

    [[nodiscard]] QString folder() const;
    void openFolder(const QString& path);
    // The file accepted last, as an absolute path.
    [[nodiscard]] QString chosenFile() const;

    void accept() override;

private:
    void applyFilter(int index);
    void activate(const QModelIndex& index);

    QString folder_;
    QString chosen_;
    QFileSystemModel* files_ = nullptr;
    QLineEdit* folderEdit = nullptr;
    QToolButton* upButton = nullptr;
    QListView* entryList = nullptr;
    QLineEdit* nameEdit = nullptr;
    QComboBox* typeBox = nullptr;
};
