#pragma once

#include <QTabWidget>
#include <vector>

#include "app/gui/workbench_job.h"

class QTableView;

namespace d2s::gui {

// The answers of a run as tables, one tab per printed relation, each with
// its row count, columns that sort when their header is clicked (numbers
// by value before texts, texts bytewise, as a run sorts them), and a
// button that copies the rows, in the order shown, as TSV.
class AnswersView : public QTabWidget {
  Q_OBJECT

 public:
  explicit AnswersView(QWidget* parent = nullptr);

  void SetTables(std::vector<AnswerTable> tables);
  // The rows of tab `index` as TSV: a header of the column names, then the
  // rows in the order shown.
  QString Tsv(int index) const;
  QTableView* Table(int index) const;

 private:
  std::vector<AnswerTable> tables_;
};

}  // namespace d2s::gui
