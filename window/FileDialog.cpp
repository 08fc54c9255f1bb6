#include "FileDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// "Soubory XML (*.xml *.XML)" gives {"*.xml", "*.XML"}; a filter without patterns matches everything.
QStringList patternsOf(const QString& filter)
{
    static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = inParentheses.match(filter);
    const QStringList patterns = match.hasMatch() ? match.captured(1).split(u' ', Qt::SkipEmptyParts) : QStringList{};
    return patterns.isEmpty() ? QStringList{QStringLiteral("*")} : patterns;
}

} // namespace

FileDialog::FileDialog(QWidget* parent, const QString& title, const QString& startFolder, const QStringList& filters)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fileDialog"));
    setWindowTitle(title);
    setModal(true);

    files_ = new QFileSystemModel(this);
    files_->setObjectName(QStringLiteral("files"));
    files_->setReadOnly(true);
    files_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    // Files that don't match the filter are left out, not shown greyed.
    files_->setNameFilterDisables(false);

    folderEdit = new QLineEdit(this);
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    upButton = new QToolButton(this);
    upButton->setObjectName(QStringLiteral("upButton"));
    upButton->setText(QStringLiteral("Nahoru"));
    connect(upButton, &QToolButton::clicked, this, [this] {
        QDir up(folder_);
        if (up.cdUp())
            openFolder(up.absolutePath());
    });

    entryList = new QListView(this);
    entryList->setObjectName(QStringLiteral("entryList"));
    entryList->setModel(files_);
    entryList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(entryList, &QListView::activated, this, &FileDialog::activate);
    connect(entryList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !files_->isDir(current))
                    nameEdit->setText(files_->fileName(current));
            });

    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    typeBox = new QComboBox(this);
    typeBox->setObjectName(QStringLiteral("typeBox"));
    typeBox->addItems(filters);
    connect(typeBox, &QComboBox::currentIndexChanged, this, &FileDialog::applyFilter);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Open)->setText(QStringLiteral("Otevřít"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Zrušit"));
    connect(buttons, &QDialogButtonBox::accepted, this, &FileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FileDialog::reject);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderEdit, 1);
    folderRow->addWidget(upButton);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Název souboru:"), nameEdit);
    fields->addRow(QStringLiteral("Typ souborů:"), typeBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(entryList, 1);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    resize(560, 400);

    applyFilter(0);
    openFolder(startFolder);
    nameEdit->setFocus();
}

std::optional<QString> FileDialog::choose(QWidget* parent, const QString& title, const QString& startFolder,
                                          const QStringList& filters)
{
    FileDialog dialog(parent, title, startFolder, filters);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenFile();
}

QString FileDialog::folder() const
{
    return folder_;
}

void FileDialog::openFolder(const QString& path)
{
    const QFileInfo target(path);
    if (!target.isDir())
        return;
    folder_ = target.absoluteFilePath();
    folderEdit->setText(QDir::toNativeSeparators(folder_));
    entryList->setRootIndex(files_->setRootPath(folder_));
}

QString FileDialog::chosenFile() const
{
    return chosen_;
}

void FileDialog::accept()
{
    // Enter in the folder box goes to that folder.
    if (folderEdit->hasFocus()) {
        openFolder(QDir::fromNativeSeparators(folderEdit->text()));
        nameEdit->setFocus();
        return;
    }
    const QString name = nameEdit->text();
    if (name.isEmpty())
        return;
    const QString path = QDir::cleanPath(QDir(folder_).absoluteFilePath(name));
    if (QFileInfo(path).isDir()) {
        openFolder(path);
        nameEdit->clear();
        return;
    }
    chosen_ = path;
    QDialog::accept();
}

void FileDialog::applyFilter(int index)
{
    // No filter chosen (index -1) reads as an empty one, which matches everything.
    files_->setNameFilters(patternsOf(typeBox->itemText(index)));
}

void FileDialog::activate(const QModelIndex& index)
{
    if (files_->isDir(index)) {
        openFolder(files_->filePath(index));
        return;
    }
    nameEdit->setText(files_->fileName(index));
    accept();
}
