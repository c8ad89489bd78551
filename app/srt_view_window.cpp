/*
 * Builds a read-only table with a row per entry of kSrtRows and a column per direction, and
 * refills it from the figures handed in. The constructor sets up headers and cells; after that
 * ShowFigures changes texts and the visibility of the line above the table. Clear is ShowFigures
 * without figures, and the constructor ends with it, so a new window looks like one cleared for a
 * new run.
 */
#include "app/srt_view_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "present/srt_rows.h"

namespace lagwell {

SrtViewWindow::SrtViewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_notSrt(new QLabel(QStringLiteral("Not an SRT conversation"), this)),
      m_table(new QTableWidget(static_cast<int>(kSrtRows.size()), 2, this)) {
    setWindowTitle(QStringLiteral("Lagwell: SRT view"));
    m_notSrt->setObjectName(QStringLiteral("notSrt"));

    // ShowFigures writes by column number, so column 0 must stay L->R and column 1 R->L.
    m_table->setHorizontalHeaderLabels({QStringLiteral("L->R"), QStringLiteral("R->L")});
    QStringList names;
    for (const SrtRow& row : kSrtRows) names << QString::fromUtf8(row.name);
    m_table->setVerticalHeaderLabels(names);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Rows as tall as a line of text, and a window that shows them all at
    // first; made smaller, the table scrolls.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The cells are set once and their texts changed from then on.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        for (int column = 0; column < m_table->columnCount(); ++column) {
            // item() returns null for a cell never given an item, and ShowFigures uses its result
            // unchecked. The table owns the items.
            auto* cell = new QTableWidgetItem;
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, column, cell);
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_notSrt);
    layout->addWidget(m_table, 1);
    Clear();
    // Comes after the layout is filled, so that the size hint covers the line and the table.
    resize(420, sizeHint().height());
}

void SrtViewWindow::ShowFigures(const std::optional<SrtFigures>& srt) {
    m_notSrt->setVisible(!srt);
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const SrtRow& shown = kSrtRows[static_cast<size_t>(row)];
        m_table->item(row, 0)->setText(srt ? QString::fromStdString(SrtCellText(shown, srt->l2r)) : QString());
        m_table->item(row, 1)->setText(srt ? QString::fromStdString(SrtCellText(shown, srt->r2l)) : QString());
    }
}

void SrtViewWindow::Clear() { ShowFigures(std::nullopt); }

}  // namespace lagwell
