#include "PlayerListModel.h"

#include "Utf8Text.h"

#include <QFont>

#include <array>

namespace {

constexpr std::array<const char16_t*, PlayerListModel::ColumnCount> kHeadings{u"Jméno", u"Level", u"Zona", u"Mapa",
                                                                               u"Honor"};

} // namespace

PlayerListModel::PlayerListModel(QObject* parent)
    : QAbstractTableModel(parent), load_(std::make_shared<const roster::LoadResult>()),
      // Stateless, so that a broken sequence at the end of one text can't reach into the next;
      // a leading U+FEFF is a character of the text, not a byte order mark.
      utf8_(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom)
{
}

void PlayerListModel::clear()
{
    show(roster::LoadResult());
}

void PlayerListModel::show(roster::LoadResult load)
{
    show(std::make_shared<const roster::LoadResult>(std::move(load)));
}

void PlayerListModel::show(std::shared_ptr<const roster::LoadResult> load)
{
    beginResetModel();
    // The rows replaced go before the view and the order lay out the new ones.
    load_ = load ? std::move(load) : std::make_shared<const roster::LoadResult>();
    // New containers rather than cleared ones (or ones assigned {}, which clears them), which would
    // keep the room of a larger load before.
    edited_ = std::unordered_map<int, QString>();
    joined_ = std::vector<bool>(load_->rowCount(), false);
    joinedCount_ = 0;
    endResetModel();
}

void PlayerListModel::setJoined(int index)
{
    if (index < 0 || index >= rowCount() || joined_[static_cast<std::size_t>(index)])
        return;
    joined_[static_cast<std::size_t>(index)] = true;
    ++joinedCount_;
    emit dataChanged(this->index(index, Name), this->index(index, ColumnCount - 1), {Qt::FontRole});
}

void PlayerListModel::clearJoined()
{
    if (joinedCount_ == 0)
        return;
    joined_.assign(joined_.size(), false);
    joinedCount_ = 0;
    if (rowCount() > 0)
        emit dataChanged(index(0, Name), index(rowCount() - 1, ColumnCount - 1), {Qt::FontRole});
}

QString PlayerListModel::text(std::string_view utf8) const
{
    return utf8_.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

int PlayerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(load_->rowCount());
}

int PlayerListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PlayerListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return clippedForDisplay(data(index, Qt::EditRole).toString());
    case Qt::EditRole:
        if (index.column() == Name) {
            if (const auto found = edited_.find(index.row()); found != edited_.end())
                return found->second;
            return text(load_->caption(row));
        }
        return text(load_->subItem(row, static_cast<std::size_t>(index.column() - 1)));
    case ClassPictureRole:
        return index.column() == Name ? QVariant::fromValue<qint64>(load_->classPicture(row)) : QVariant();
    case RacePictureRole:
        return index.column() == Name ? QVariant::fromValue<qint64>(load_->racePicture(row)) : QVariant();
    case Qt::FontRole: {
        if (!joined_[row])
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
    edited_[index.row()] = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}
