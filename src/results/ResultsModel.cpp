#include "results/ResultsModel.h"

#include "support/Paths.h"

namespace
{

const QString BinaryNote =
    QStringLiteral("This file looks binary: its start holds a NUL character, or is not text\n"
                   "in its encoding (a picture, an archive, a program).\n"
                   "The run left it alone: nothing in it was replaced, and \"Save Results\"\n"
                   "does not write it.");

} // namespace

void ResultsModel::append(FileResult result)
{
    beginInsertRows({}, int(m_results.size()), int(m_results.size()));
    m_results.append(std::move(result));
    endInsertRows();
}

void ResultsModel::clear()
{
    beginResetModel();
    m_results.clear();
    endResetModel();
}

EncodedText ResultsModel::previewText(qsizetype row) const
{
    if (row < 0 || row >= m_results.size())
        return {};
    if (m_results[row].binary)
        return *EncodedText::fromString(BinaryNote, Encoding::Utf8);
    return m_results[row].newText;
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= m_results.size())
        return {};
    const FileResult& result = m_results[index.row()];
    const QString path = displayPath(result.path);
    return result.binary ? path + QStringLiteral("  (binary file, left alone)") : path;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section != 0)
        return {};
    return QStringLiteral("Preview");
}
