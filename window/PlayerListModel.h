#pragma once

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <cstdint>
#include <vector>

// The rows of the player list. Each row is a small fixed struct; all texts
// live in one shared character pool, so a roster of any size costs a handful
// of allocations. Rows appended during a load stay hidden from the view until
// showPendingRows(), which announces them in one go. A second model, never
// shown, can take a whole load and hand it over in one reset (replaceWith).
class PlayerListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Name, Level, Zone, Map, Honor, ColumnCount };
    // On the first column: the row's picture numbers, as qint64 (-1 for none).
    static constexpr int ClassPictureRole = Qt::UserRole + 1;
    static constexpr int RacePictureRole = Qt::UserRole + 2;

    using PictureNumber = std::int64_t;

    explicit PlayerListModel(QObject* parent = nullptr);

    // Removes every row, shown or pending; the columns stay.
    void clear();
    // A new pending row: empty caption, no sub-items, class picture 0, race picture -1.
    [[nodiscard]] int appendRow();
    void setCaption(int row, QByteArrayView utf8);
    // Fills the next column of the row; sub-items past the last column are kept out of sight.
    void addSubItem(int row, QByteArrayView utf8);
    void setClassPicture(int row, PictureNumber picture);
    void setRacePicture(int row, PictureNumber picture);
    // Lets the view see every row appended since the last call.
    void showPendingRows();
    // Shows every row of `staged`, shown or pending, in place of this model's rows, in one
    // reset; `staged` is left empty.
    void replaceWith(PlayerListModel& staged);
    // A joined row is drawn in bold (Qt::FontRole).
    void setJoined(int row);
    void clearJoined();

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Only the first cell's text can be edited, in place.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    struct Text {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };
    struct Row {
        std::array<Text, ColumnCount> cells;
        PictureNumber classPicture = 0;
        PictureNumber racePicture = -1;
        std::uint8_t subItems = 0;
        bool joined = false;
    };

    Row& row(int index);
    [[nodiscard]] Text store(QByteArrayView utf8);
    [[nodiscard]] Text store(QStringView text);
    [[nodiscard]] Text finishStore(qsizetype start);
    [[nodiscard]] QString text(Text text) const;
    void changed(int row, int column, const QList<int>& roles);

    std::vector<Row> rows_;
    QString pool_;
    int shown_ = 0;
    int joinedCount_ = 0;
    QStringDecoder utf8_;
};
