#pragma once

#include "state/Records.h"
#include "ui/widgets/ColumnColours.h"
#include "ui/widgets/IconToggle.h"

#include <QAbstractButton>
#include <QColor>
#include <QLineEdit>
#include <QWidget>

namespace quillary::ui {

// One column of the new project as a tile: its colour dot (pressed, it asks for another colour),
// its title cut to one line, a pin toggle and a remove cross. The tile reports; the dialog owns
// the list.
class ColumnTile final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColumnTile)

public:
    explicit ColumnTile(const state::Column& column, QWidget* parent = nullptr);

    const std::string& columnId() const { return m_column.id; }
    ColourButton* colourButton() const { return m_colour; }
    IconToggle* pinToggle() const { return m_pin; }
    IconToggle* removeButton() const { return m_remove; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setColour(const QString& colour);

signals:
    void pinnedChanged(const std::string& columnId, bool pinned);
    void removeRequested(const std::string& columnId);
    void colourRequested(const std::string& columnId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    state::Column m_column;
    ColourButton* m_colour;
    IconToggle* m_pin;
    IconToggle* m_remove;
};

// One colour a new column may take, as a round dot; the chosen one wears a white ring and is
// drawn a tenth larger. Its accessible name is its value ("#06b6d4").
class ColourDot final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColourDot)

public:
    explicit ColourDot(const QString& colour, QWidget* parent = nullptr);
    QString colour() const { return m_value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click chooses; it never leaves no colour chosen.
    void nextCheckState() override { setChecked(true); }

private:
    QString m_value;
    QColor m_colour;
};

// The framed box the column adder sits in.
class AdderBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The look of the new column's name field.
void styleColumnField(QLineEdit* field);

} // namespace quillary::ui
