#include "app/TConvertListModel.h"

#include <QTextDocument>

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
        emit dataChanged(cell, cell, {Qt::DisplayRole});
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

QVariant TConvertListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= List->Count()) return {};
    const ThConvertInfoObject* info = List->GetInfo(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return index.column() == 0 ? FileNamePart(info->FileName) : info->StatusToText();
        case Qt::ToolTipRole:
            // Why a job failed, in the converter's own words; plain text, never markup.
            if (info->Status != csFailed || info->ConverterLines.isEmpty()) return {};
            return Qt::convertFromPlainText(info->ConverterLines.join(QLatin1Char('\n')),
                                            Qt::WhiteSpaceNoWrap);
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
