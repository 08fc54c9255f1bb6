#pragma once

#include "LoadResult.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// The rows of the player list: the recording of the load on screen, taken whole, its UTF-8
// texts turned into Qt text only as the view asks for them. A name edited in place stands over
// the recorded one until the next load.
class PlayerListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Name, Level, Zone, Map, Honor, ColumnCount };
    // On the first column: the row's picture numbers, as qint64 (-1 for none).
    static constexpr int ClassPictureRole = Qt::UserRole + 1;
    static constexpr int RacePictureRole = Qt::UserRole + 2;

    explicit PlayerListModel(QObject* parent = nullptr);

    // Removes every row; the columns stay.
    void clear();
    // Shows the rows of `load` in place of this model's, in one reset; no row is marked.
    void show(roster::LoadResult load);
    // The same for a load that others keep a share of too (the live session's last good load).
    void show(std::shared_ptr<const roster::LoadResult> load);
    // The load on screen, its names as loaded (an edit in place doesn't change them).
    [[nodiscard]] const roster::LoadResult& shown() const { return *load_; }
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
    [[nodiscard]] QString text(std::string_view utf8) const;

    // Never null.
    std::shared_ptr<const roster::LoadResult> load_;
    std::unordered_map<int, QString> edited_;
    std::vector<bool> joined_;
    int joinedCount_ = 0;
    // Decoding keeps no state, so the decoder can serve a const data().
    mutable QStringDecoder utf8_;
};
