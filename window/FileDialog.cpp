/*
 * Lets the user pick a file to open or to save in a dialog built from plain widgets over two file
 * system models, one for the entry list and one for completing typed folders. The places, the Up
 * button, the folder box and the list lead to openFolder, which keeps folder_, the box and the
 * list in step. The Open or Save button, and a file activated in the list, lead to accept. It
 * either moves to another folder and stays open, or stores the path in chosen_ and closes. choose
 * and chooseToSave run the dialog and read that path.
 */
#include "FileDialog.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// "Soubory XML (*.xml *.XML)" gives {"*.xml", "*.XML"}; a filter without patterns matches everything.
QStringList patternsOf(const QString& filter)
{
    // Takes the last parenthesised group, and only at the end of the text: "Soupiska (stará)
    // (*.xml)" gives "*.xml" alone. Empty parentheses count as no patterns.
    static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = inParentheses.match(filter);
    const QStringList patterns = match.hasMatch() ? match.captured(1).split(u' ', Qt::SkipEmptyParts) : QStringList{};
    return patterns.isEmpty() ? QStringList{QStringLiteral("*")} : patterns;
}

} // namespace

// The order matters in places: the list gets its model before its selection model is used, and the
// filter and start folder are applied last, when the widgets they touch exist. startFolder should
// name an existing folder, since openFolder ignores anything else.
FileDialog::FileDialog(QWidget* parent, const QString& title, const QString& startFolder, const QStringList& filters,
                       Mode mode)
    : QDialog(parent), mode_(mode)
{
    setObjectName(QStringLiteral("fileDialog"));
    setWindowTitle(title);
    setModal(true);
    // A dialog is a window of its own and would otherwise take the application's font.
    if (parent)
        setFont(parent->font());

    files_ = new QFileSystemModel(this);
    files_->setObjectName(QStringLiteral("files"));
    files_->setIconProvider(&icons_);
    files_->setReadOnly(true);
    // AllDirs exempts folders from the name patterns, so a filter such as "*.xml" still leaves
    // them there to walk through.
    files_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    // Files that don't match the filter are left out, not shown greyed.
    files_->setNameFilterDisables(false);
    // By name, the folders before the files.
    files_->sort(0, Qt::AscendingOrder);

    folderEdit = new QLineEdit(this);
    folderEdit->setObjectName(QStringLiteral("folderEdit"));
    folders_ = new QFileSystemModel(this);
    folders_->setObjectName(QStringLiteral("folders"));
    folders_->setIconProvider(&icons_);
    folders_->setReadOnly(true);
    folders_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    folders_->setRootPath(QString());
    folderCompleter = new QCompleter(folders_, this);
    folderCompleter->setObjectName(QStringLiteral("folderCompleter"));
    folderEdit->setCompleter(folderCompleter);
    // The completer looks only at folders the model has read; asking for the typed one reads it.
    connect(folderEdit, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString path = QDir::fromNativeSeparators(typed);
        const qsizetype cut = path.lastIndexOf(u'/');
        // "/home/pe" asks for "/home", and "/ho" has its slash at 0 and asks for the root, as the
        // text before it would be empty. Text without a slash names no parent to read. The index
        // itself isn't needed, only the reading it starts.
        if (cut >= 0)
            static_cast<void>(folders_->index(cut == 0 ? QDir::rootPath() : path.left(cut)));
    });
    upButton = new QToolButton(this);
    upButton->setObjectName(QStringLiteral("upButton"));
    upButton->setText(QStringLiteral("Nahoru"));
    upButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    upButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    upButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    upButton->setToolTip(QStringLiteral("O složku výš (Alt+Nahoru)"));
    connect(upButton, &QToolButton::clicked, this, &FileDialog::goUp);

    placesList = new QListWidget(this);
    placesList->setObjectName(QStringLiteral("placesList"));
    // Clicking and activating can both fire for one gesture; opening the same folder twice does no
    // harm.
    const auto openPlace = [this](const QListWidgetItem* place) {
        if (place)
            openFolder(place->data(Qt::UserRole).toString());
    };
    connect(placesList, &QListWidget::itemClicked, this, openPlace);
    connect(placesList, &QListWidget::itemActivated, this, openPlace);
    addPlace(QStringLiteral("Domů"), QDir::homePath(), style()->standardIcon(QStyle::SP_DirHomeIcon));
    const QFileInfo start(startFolder);
    // The root has no file name, so its path serves as the label. addPlace keeps the first entry
    // for a folder, so with the root as start folder this label stays and the one below is
    // dropped.
    addPlace(start.fileName().isEmpty() ? QDir::toNativeSeparators(start.absoluteFilePath()) : start.fileName(),
             start.absoluteFilePath(), icons_.icon(QFileIconProvider::Folder));
    addPlace(QStringLiteral("Kořenová složka"), QDir::rootPath(), style()->standardIcon(QStyle::SP_DriveHDIcon));
    placesList->setMaximumWidth(160);

    entryList = new QListView(this);
    entryList->setObjectName(QStringLiteral("entryList"));
    entryList->setModel(files_);
    entryList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    entryList->installEventFilter(this);
    connect(entryList, &QListView::activated, this, &FileDialog::activate);
    // setModel has created the selection model by now; a later setModel would bring a new one
    // without this connection. nameEdit is made further down, which works because the lambda reads
    // the member when the signal comes.
    connect(entryList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // A folder leaves the name alone, so a name typed for saving survives a walk
                // through the folders.
                if (current.isValid() && !files_->isDir(current))
                    nameEdit->setText(files_->fileName(current));
            });

    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    typeBox = new QComboBox(this);
    typeBox->setObjectName(QStringLiteral("typeBox"));
    // Filling the box makes the first filter current before the signal is connected, so the
    // constructor applies it by hand at the end.
    typeBox->addItems(filters);
    connect(typeBox, &QComboBox::currentIndexChanged, this, &FileDialog::applyFilter);

    const QDialogButtonBox::StandardButton go = mode == Mode::Save ? QDialogButtonBox::Save : QDialogButtonBox::Open;
    auto* buttons = new QDialogButtonBox(go | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(go)->setText(mode == Mode::Save ? QStringLiteral("Uložit") : QStringLiteral("Otevřít"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Zrušit"));
    connect(buttons, &QDialogButtonBox::accepted, this, &FileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FileDialog::reject);

    auto* folderLabel = new QLabel(QStringLiteral("&Složka:"), this);
    folderLabel->setBuddy(folderEdit);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(folderEdit, 1);
    folderRow->addWidget(upButton);
    auto* browseRow = new QHBoxLayout;
    browseRow->addWidget(placesList);
    browseRow->addWidget(entryList, 1);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Název souboru:"), nameEdit);
    fields->addRow(QStringLiteral("&Typ souborů:"), typeBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addLayout(browseRow, 1);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    resize(640, 420);

    setTabOrder(folderEdit, upButton);
    setTabOrder(upButton, placesList);
    setTabOrder(placesList, entryList);
    setTabOrder(entryList, nameEdit);
    setTabOrder(nameEdit, typeBox);
    setTabOrder(typeBox, buttons);

    applyFilter(0);
    openFolder(startFolder);
    // The focus must not start in the folder box, where accept would take Enter as a wish to
    // change folders.
    nameEdit->setFocus();
}

// Left to the parent, the models would be deleted by the base class, after the member icons_ is
// gone. Deleting them here also takes them off the parent's list, so they aren't deleted twice.
FileDialog::~FileDialog()
{
    // The models' reader threads ask icons_ for icons; they stop before it goes.
    delete files_;
    delete folders_;
}

void FileDialog::addPlace(const QString& label, const QString& path, const QIcon& icon)
{
    // Paths are compared as text, so both sides must be absolute and cleaned: "/srv/a/../b" and
    // "/srv/b" count as one place. Two links to the same folder still count as two.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int row = 0; row < placesList->count(); ++row)
        if (placesList->item(row)->data(Qt::UserRole).toString() == absolute)
            return; // the start folder may be the home folder or the root
    // Giving the list as parent adds the item at its end and hands over ownership.
    auto* place = new QListWidgetItem(icon, label, placesList);
    place->setData(Qt::UserRole, absolute);
    place->setToolTip(QDir::toNativeSeparators(absolute));
}

// Returns nothing when the dialog is cancelled. The path of an opened file isn't checked for
// existence, so the caller has to deal with a file that can't be read.
std::optional<QString> FileDialog::choose(QWidget* parent, const QString& title, const QString& startFolder,
                                          const QStringList& filters)
{
    FileDialog dialog(parent, title, startFolder, filters);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenFile();
}

std::optional<QString> FileDialog::chooseToSave(QWidget* parent, const QString& title, const QString& startFolder,
                                                const QStringList& filters, const QString& suggestedName)
{
    FileDialog dialog(parent, title, startFolder, filters, Mode::Save);
    // Set after the constructor, so the suggested name is selected when the dialog shows and
    // typing replaces it.
    dialog.setFileName(suggestedName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenFile();
}

void FileDialog::setFileName(const QString& name)
{
    nameEdit->setText(name);
    nameEdit->selectAll();
}

QString FileDialog::folder() const
{
    return folder_;
}

// Changes the folder in one step for the whole dialog. A path that isn't an existing folder
// changes nothing, not even the text in the folder box.
void FileDialog::openFolder(const QString& path)
{
    const QFileInfo target(path);
    if (!target.isDir())
        return;
    folder_ = target.absoluteFilePath();
    folderEdit->setText(QDir::toNativeSeparators(folder_));
    // setRootPath returns the folder's index at once while the model reads the entries in the
    // background, so the list may fill a moment later.
    entryList->setRootIndex(files_->setRootPath(folder_));
}

QString FileDialog::chosenFile() const
{
    return chosen_;
}

// Overrides the dialog's own accept, so it decides whether Open, Save or Enter closes the dialog.
// Each early return leaves it open; chosen_ is set just before the one call that closes it.
void FileDialog::accept()
{
    // Enter in the folder box goes to that folder.
    if (folderEdit->hasFocus()) {
        openFolder(QDir::fromNativeSeparators(folderEdit->text()));
        // With the focus moved on, the next Enter confirms the file name instead of opening the
        // folder again.
        nameEdit->setFocus();
        return;
    }
    const QString name = nameEdit->text();
    if (name.isEmpty())
        return;
    // An absolute name ignores folder_, and a relative one may climb out of it: "../b.xml" in
    // "/srv/soupisky" becomes "/srv/b.xml".
    const QString path = QDir::cleanPath(QDir(folder_).absoluteFilePath(name));
    // Comes before the save branch, so the name of an existing folder is entered and doesn't get a
    // suffix.
    if (QFileInfo(path).isDir()) {
        openFolder(path);
        nameEdit->clear();
        return;
    }
    if (mode_ == Mode::Save) {
        // The suffix is added before the question, so the question is about the file that would
        // really be written: "liga" asks about "liga.xml". Declining returns to the dialog with
        // the name kept.
        const QString named = withSuffix(path);
        if (!mayReplace(named))
            return;
        chosen_ = named;
    } else {
        chosen_ = path;
    }
    QDialog::accept();
}

QString FileDialog::withSuffix(const QString& path) const
{
    // Anything after the last dot counts as a suffix, so "liga.txt" stays as typed even under an
    // XML filter.
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    const QStringList patterns = patternsOf(typeBox->currentText());
    // Accepts a star, a dot and then text free of wildcards. "*.xml" adds ".xml" and "*.tar.gz"
    // adds ".tar.gz", while "*" or "*.x?l" names no single suffix and adds nothing.
    static const QRegularExpression oneSuffix(QStringLiteral("^\\*\\.([^*?\\[\\]]+)$"));
    // front needs a list that isn't empty, which patternsOf ensures by falling back to "*". With
    // "(*.xml *.XML)" the first pattern decides, giving ".xml".
    const QRegularExpressionMatch match = oneSuffix.match(patterns.front());
    return match.hasMatch() ? path + u'.' + match.captured(1) : path;
}

// Asks only when something already exists at the path. It needs the final path, suffix included.
bool FileDialog::mayReplace(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    QMessageBox question(QMessageBox::Question, windowTitle(),
                         QStringLiteral("Soubor „%1“ už existuje. Nahradit ho?").arg(QFileInfo(path).fileName()),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName(QStringLiteral("overwriteBox"));
    question.button(QMessageBox::Yes)->setText(QStringLiteral("Nahradit"));
    question.button(QMessageBox::No)->setText(QStringLiteral("Nenahrazovat"));
    // Enter pressed out of habit keeps the existing file.
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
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
    // The name goes through the box because accept reads it from there. In save mode the file
    // picked thus still meets the question about replacing it.
    nameEdit->setText(files_->fileName(index));
    accept();
}

void FileDialog::goUp()
{
    QDir up(folder_);
    // cdUp fails at the root, and the dialog then stays where it is.
    if (up.cdUp())
        openFolder(up.absolutePath());
}

bool FileDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The filter covers the list alone, so Backspace still deletes text in the name and folder
    // boxes.
    if (watched != entryList || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Backspace:
        goUp();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Taken here: passed on, the key would also press Open for the first file of the folder just opened.
        if (entryList->currentIndex().isValid())
            activate(entryList->currentIndex());
        // The key is taken even when no entry is current, so Enter in an empty folder doesn't
        // reach the default button.
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}
