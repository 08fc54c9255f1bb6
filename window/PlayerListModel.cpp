#include "PlayerListModel.h"

#include "LoadError.h"

#include <QFont>

#include <limits>

namespace {

constexpr std::array<const char16_t*, PlayerListModel::ColumnCount> kHeadings{u"Jméno", u"Level", u"Zona", u"Mapa",
                                                                               u"Honor"};

// Offsets into the pool are 32-bit to keep rows small.
constexpr qsizetype kPoolLimit = std::numeric_limits<std::uint32_t>::max();

} // namespace

PlayerListModel::PlayerListModel(QObject* parent)
    : QAbstractTableModel(parent),
      // Stateless, so that a broken sequence at the end of one text can't reach into the next;
      // a leading U+FEFF is a character of the text, not a byte order mark.
      utf8_(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom)
{
}

void PlayerListModel::clear()
{
    beginResetModel();
    rows_.clear();
    pool_.clear();
    shown_ = 0;
    joinedCount_ = 0;
    endResetModel();
}

void PlayerListModel::replaceWith(PlayerListModel& staged)
{
    beginResetModel();
    rows_.swap(staged.rows_);
    pool_.swap(staged.pool_);
    shown_ = static_cast<int>(rows_.size());
    std::swap(joinedCount_, staged.joinedCount_);
    endResetModel();
    staged.clear();
}

void PlayerListModel::setJoined(int index)
{
    Row& target = row(index);
    if (target.joined)
        return;
    target.joined = true;
    ++joinedCount_;
    if (index < shown_)
        emit dataChanged(this->index(index, Name), this->index(index, ColumnCount - 1), {Qt::FontRole});
}

void PlayerListModel::clearJoined()
{
    if (joinedCount_ == 0)
        return;
    for (Row& each : rows_)
        each.joined = false;
    joinedCount_ = 0;
    if (shown_ > 0)
        emit dataChanged(index(0, Name), index(shown_ - 1, ColumnCount - 1), {Qt::FontRole});
}

int PlayerListModel::appendRow()
{
    if (rows_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw roster::LoadError("too many rows for the list");
    rows_.emplace_back();
    return static_cast<int>(rows_.size() - 1);
}

PlayerListModel::Row& PlayerListModel::row(int index)
{
    return rows_.at(static_cast<std::size_t>(index));
}

void PlayerListModel::setCaption(int index, QByteArrayView utf8)
{
    row(index).cells[Name] = store(utf8);
    changed(index, Name, {Qt::DisplayRole, Qt::EditRole});
}

void PlayerListModel::addSubItem(int index, QByteArrayView utf8)
{
    Row& target = row(index);
    if (target.subItems + 1 >= ColumnCount)
        return;
    ++target.subItems;
    target.cells[target.subItems] = store(utf8);
    changed(index, target.subItems, {Qt::DisplayRole, Qt::EditRole});
}

void PlayerListModel::setClassPicture(int index, PictureNumber picture)
{
    row(index).classPicture = picture;
    changed(index, Name, {ClassPictureRole});
}

void PlayerListModel::setRacePicture(int index, PictureNumber picture)
{
    row(index).racePicture = picture;
    changed(index, Name, {RacePictureRole});
}

void PlayerListModel::showPendingRows()
{
    const int total = static_cast<int>(rows_.size());
    if (total == shown_)
        return;
    beginInsertRows({}, shown_, total - 1);
    shown_ = total;
    endInsertRows();
}

void PlayerListModel::changed(int index, int column, const QList<int>& roles)
{
    // Pending rows are announced whole later; only shown rows need a signal.
    if (index < shown_)
        emit dataChanged(this->index(index, column), this->index(index, column), roles);
}

PlayerListModel::Text PlayerListModel::store(QByteArrayView utf8)
{
    const qsizetype start = pool_.size();
    const qsizetype room = utf8_.requiredSpace(utf8.size());
    if (start + room > kPoolLimit)
        throw roster::LoadError("the list's texts are too long");
    pool_.resize(start + room);
    const QChar* end = utf8_.appendToBuffer(pool_.data() + start, utf8);
    pool_.truncate(end - pool_.constData());
    return finishStore(start);
}

PlayerListModel::Text PlayerListModel::store(QStringView text)
{
    const qsizetype start = pool_.size();
    if (start + text.size() > kPoolLimit)
        throw roster::LoadError("the list's texts are too long");
    pool_.append(text);
    return finishStore(start);
}

PlayerListModel::Text PlayerListModel::finishStore(qsizetype start)
{
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(pool_.size() - start)};
}

QString PlayerListModel::text(Text text) const
{
    return QString(pool_.constData() + text.start, text.length);
}

int PlayerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shown_;
}

int PlayerListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PlayerListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& shown = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(shown.cells[static_cast<std::size_t>(index.column())]);
    case ClassPictureRole:
        return index.column() == Name ? QVariant::fromValue<qint64>(shown.classPicture) : QVariant();
    case RacePictureRole:
        return index.column() == Name ? QVariant::fromValue<qint64>(shown.racePicture) : QVariant();
    case Qt::FontRole: {
        if (!shown.joined)
            return {};
        // Only the weight is set, so the view's own font fills in the rest.
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    default:
        return {};
    }
}

QVariant PlayerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf16(kHeadings[static_cast<std::size_t>(section)]);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

Qt::ItemFlags PlayerListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Only the first cell of a row takes part in selection and editing.
    if (index.column() == Name)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

bool PlayerListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != Name ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const QString edited = value.toString();
    if (pool_.size() + edited.size() > kPoolLimit)
        return false;
    rows_[static_cast<std::size_t>(index.row())].cells[Name] = store(QStringView(edited));
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}
