#ifndef ProductTreeWidget_h
#define ProductTreeWidget_h

#include <QTreeWidget>

/// Check list in which the space bar gives every selected item the new check
/// state of the current one.
class ProductTreeWidget : public QTreeWidget
{
  Q_OBJECT
  typedef QTreeWidget Superclass;

public:
  explicit ProductTreeWidget(QWidget* parent = nullptr);
  ~ProductTreeWidget() override;

Q_SIGNALS:
  void sort();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  Q_DISABLE_COPY(ProductTreeWidget)
};

#endif
