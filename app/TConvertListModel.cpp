#include "app/TConvertListModel.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>

#include "assets/UserMessages.h"
#include "conversion/PathParts.h"
#include "conversion/ThConvertInfo.h"

TConvertListModel::TConvertListModel(const ThConvertInfoObjectList* list, QObject* parent)
    : QAbstractTableModel(parent), List(list), Rows(list->Count()) {
    RememberShown();
}

void TConvertListModel::Rebuild() {
    if (!SameJobsAsShown()) {
        beginResetModel();
        Rows = List->Count();
        RememberShown();
        for (TShownShare& bar : Bars) bar.Row = RowOf(bar.Job);
        endResetModel();
        return;
    }
    // One cell at a time: the view then repaints that cell alone, not every visible row.
    for (int row = 0; row < Rows; ++row) {
        TShownRow& shown = Shown[row];
        const TConvertStatus status = List->GetInfo(row)->Status;
        if (shown.Status == status) continue;
        shown.Status = status;
        const QModelIndex cell = index(row, 1);
        emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::AccessibleTextRole});
    }
}

bool TConvertListModel::SameJobsAsShown() const {
    if (List->Count() != Rows) return false;
    for (int row = 0; row < Rows; ++row) {
        const ThConvertInfoObject* info = List->GetInfo(row);
        if (Shown[row].Info != info) return false;
        // The kept copy shares the job's text until either changes, so equal data pointers
        // mean the same name without reading it.
        const QString& shown = Shown[row].FileName;
        if (shown.constData() != info->FileName.constData() && shown != info->FileName)
            return false;
    }
    return true;
}

void TConvertListModel::RememberShown() {
    Shown.clear();
    Shown.reserve(Rows);
    for (int row = 0; row < Rows; ++row) {
        const ThConvertInfoObject* info = List->GetInfo(row);
        Shown.append({info, info->FileName, info->Status});
    }
}

int TConvertListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Rows;
}

int TConvertListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

void TConvertListModel::ShowProgress(const QList<TJobShare>& shares) {
    QList<TShownShare> bars;
    for (const TJobShare& share : shares)
        if (share.Job && share.Percent >= 0)
            bars.append({share.Job, RowOf(share.Job), share.Percent});
    // Rows that lost their bar, and rows whose bar is new or moved on, are redrawn; no other.
    QList<int> redraw;
    for (const TShownShare& before : std::as_const(Bars)) {
        const bool kept = std::any_of(bars.cbegin(), bars.cend(), [&](const TShownShare& bar) {
            return bar.Row == before.Row;
        });
        if (!kept) redraw << before.Row;
    }
    for (const TShownShare& bar : std::as_const(bars)) {
        const bool same = std::any_of(Bars.cbegin(), Bars.cend(), [&](const TShownShare& old) {
            return old.Row == bar.Row && old.Percent == bar.Percent;
        });
        if (!same) redraw << bar.Row;
    }
    QList<QVariant> readBefore;
    for (int row : std::as_const(redraw))
        readBefore << (row >= 0 && row < Rows ? data(index(row, 1), Qt::AccessibleTextRole)
                                              : QVariant());
    // Told once the bars are in place, so that whoever looks reads the new shares.
    Bars = std::move(bars);
    for (qsizetype i = 0; i < redraw.size(); ++i) RedrawProgressCell(redraw[i], readBefore[i]);
}

int TConvertListModel::RowOf(const ThConvertInfoObject* job) const {
    if (!job) return -1;
    for (int row = 0; row < Rows; ++row)
        if (Shown[row].Info == job) return row;
    return -1;
}

void TConvertListModel::RedrawProgressCell(int row, const QVariant& readBefore) {
    if (row < 0 || row >= Rows) return;
    const QModelIndex cell = index(row, 1);
    // What assistive technology reads changes only with the share of a converting job.
    if (data(cell, Qt::AccessibleTextRole) != readBefore)
        emit dataChanged(cell, cell, {ProgressRole, Qt::AccessibleTextRole});
    else
        emit dataChanged(cell, cell, {ProgressRole});
}

int TConvertListModel::ProgressOf(int row) const {
    for (const TShownShare& bar : Bars)
        if (bar.Row == row) return bar.Percent;
    return -1;
}

QVariant TConvertListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= List->Count()) return {};
    const ThConvertInfoObject* info = List->GetInfo(index.row());
    switch (role) {
        case ProgressRole: {
            // Only while the job converts: a bar left from a run that ended would mislead.
            if (index.column() != 1 || info->Status != csConverting) return {};
            const int percent = ProgressOf(index.row());
            if (percent < 0 || Shown[index.row()].Info != info) return {};
            return percent;
        }
        case Qt::DisplayRole:
            return index.column() == 0 ? FileNamePart(info->FileName) : info->StatusToText();
        case Qt::AccessibleTextRole: {
            // The bar's share as words after the status; without a bar the shown text serves.
            const QVariant share = data(index, ProgressRole);
            if (!share.isValid()) return {};
            return Msg::StatusWithShare.arg(info->StatusToText(), QString::number(share.toInt()));
        }
        case Qt::ToolTipRole: {
            // Why a job failed, in the converter's own words, or why it was left out; plain
            // text, never markup.
            const QString reason = info->Reason();
            if (reason.isEmpty()) return {};
            return Qt::convertFromPlainText(reason, Qt::WhiteSpaceNoWrap);
        }
        case Qt::AccessibleDescriptionRole: {
            // The same, for a screen reader moving onto the row without a mouse.
            const QString reason = info->Reason();
            if (reason.isEmpty()) return {};
            return reason;
        }
        default:
            return {};
    }
}

QVariant TConvertListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("ファイル名") : QStringLiteral("状態");
}

Qt::ItemFlags TConvertListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TConvertStatusDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const QVariant progress = index.data(TConvertListModel::ProgressRole);
    if (!progress.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The cell's background and selection, the bar, then the text over both.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);
    // A light track the width of the cell, so the share reads at a glance, and the part done.
    const QRectF track = QRectF(cell.rect).adjusted(2.5, 2.5, -2.5, -2.5);
    QRectF done = track;
    done.setWidth(track.width() * std::clamp(progress.toInt(), 0, 100) / 100.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QColor(0x9c, 0xcf, 0x90));
    painter->setBrush(QColor(0xea, 0xf6, 0xe6));
    painter->drawRoundedRect(track, 3, 3);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0x86, 0xcf, 0x78));
    painter->drawRoundedRect(done, 3, 3);
    painter->restore();
    cell.backgroundBrush = Qt::NoBrush;
    cell.palette.setBrush(QPalette::Highlight, Qt::transparent);
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

void TConvertListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) {
    QTableView::dataChanged(topLeft, bottomRight, roles);
    // Nothing to tell without an assistive technology, nor when only what is drawn changed.
    if (!QAccessible::isActive() || !topLeft.isValid() || !bottomRight.isValid()) return;
    if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole) &&
        !roles.contains(Qt::AccessibleTextRole))
        return;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface* table = view ? view->tableInterface() : nullptr;
    if (!table) return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
            if (QAccessibleInterface* cell = table->cellAt(row, column)) {
                QAccessibleEvent event(cell, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&event);
            }
        }
    }
}
