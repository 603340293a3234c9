#include "QLXSharedModern/Selection/SelectAreaControlView.h"

#include "QLXSharedModern/Selection/ZoomedInView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

QLabel *selectAreaPanelLabel(QWidget *parent, const QColor &colour)
{
    auto *label = new QLabel(parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QFrame *selectAreaPanelRule(QWidget *parent, QFrame::Shape shape)
{
    auto *rule = new QFrame(parent);
    rule->setFrameShape(QFrame::NoFrame);
    rule->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 255);"));
    if (shape == QFrame::HLine)
        rule->setFixedHeight(1);
    else
        rule->setFixedWidth(1);
    return rule;
}

} // namespace

SelectAreaStepper::SelectAreaStepper(QWidget *parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *button : {m_up, m_down}) {
        button->setAutoRepeat(true);
        button->setFixedSize(16, 11);
        button->setFocusPolicy(Qt::NoFocus);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
}

SelectAreaControlView::SelectAreaControlView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QColor white(Qt::white);
    const QColor description = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);

    instructionsLabel = selectAreaPanelLabel(this, white);
    selectSizePresetPopup = new QComboBox(this);
    widthLabel = selectAreaPanelLabel(this, white);
    widthLabel->setText(QStringLiteral("Width:"));
    widthTextField = new QLineEdit(this);
    widthTextField->setFixedWidth(50);
    widthStepper = new SelectAreaStepper(this);
    heightLabel = selectAreaPanelLabel(this, white);
    heightLabel->setText(QStringLiteral("Height:"));
    heightTextField = new QLineEdit(this);
    heightTextField->setFixedWidth(50);
    heightStepper = new SelectAreaStepper(this);
    noSelectionWarningLabel = selectAreaPanelLabel(this, QColor::fromRgbF(1.0f, 0.4f, 0.4f, 1.0f));
    noSelectionWarningLabel->setText(QStringLiteral("Select an area to record first."));
    noSelectionWarningLabel->setAlignment(Qt::AlignCenter);
    horizontalSeparator = selectAreaPanelRule(this, QFrame::HLine);
    verticalSeparator = selectAreaPanelRule(this, QFrame::VLine);
    shortcutKeysLabel1 = selectAreaPanelLabel(this, white);
    shortcutDescriptionsLabel1 = selectAreaPanelLabel(this, description);
    shortcutKeysLabel2 = selectAreaPanelLabel(this, white);
    shortcutDescriptionsLabel2 = selectAreaPanelLabel(this, description);
    shortcutKeysLabel3 = selectAreaPanelLabel(this, white);
    shortcutDescriptionsLabel3 = selectAreaPanelLabel(this, description);
    zoomedInView = new ZoomedInView(this);

    // The size controls, with the warning lying over them.
    auto *sizeControls = new QWidget(this);
    auto *sizeRow = new QHBoxLayout(sizeControls);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(8);
    sizeRow->addWidget(widthLabel);
    sizeRow->addWidget(widthTextField);
    sizeRow->addSpacing(-4);
    sizeRow->addWidget(widthStepper);
    sizeRow->addWidget(heightLabel);
    sizeRow->addWidget(heightTextField);
    sizeRow->addSpacing(-4);
    sizeRow->addWidget(heightStepper);
    auto *sizeStack = new QStackedLayout;
    sizeStack->setStackingMode(QStackedLayout::StackAll);
    sizeStack->addWidget(noSelectionWarningLabel);
    sizeStack->addWidget(sizeControls);

    auto *topRow = new QHBoxLayout;
    topRow->setSpacing(20);
    topRow->addWidget(instructionsLabel, 0, Qt::AlignBaseline);
    topRow->addWidget(selectSizePresetPopup, 0, Qt::AlignBaseline);
    topRow->addLayout(sizeStack);
    topRow->addStretch(1);

    auto *shortcuts = new QHBoxLayout;
    shortcuts->setSpacing(8);
    const std::pair<QLabel *, QLabel *> columns[] = {{shortcutKeysLabel1, shortcutDescriptionsLabel1},
                                                     {shortcutKeysLabel2, shortcutDescriptionsLabel2},
                                                     {shortcutKeysLabel3, shortcutDescriptionsLabel3}};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0)
            shortcuts->addSpacing(12);
        columns[i].first->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        columns[i].second->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        shortcuts->addWidget(columns[i].first);
        shortcuts->addWidget(columns[i].second);
    }
    shortcuts->addStretch(1);

    auto *left = new QVBoxLayout;
    left->setContentsMargins(20, 20, 20, 20);
    left->setSpacing(20);
    left->addLayout(topRow);
    left->addWidget(horizontalSeparator);
    left->addLayout(shortcuts);

    auto *panel = new QHBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    panel->addLayout(left, 1);
    panel->addWidget(verticalSeparator);
    panel->addSpacing(20);
    panel->addWidget(zoomedInView, 0, Qt::AlignVCenter);
    panel->addSpacing(20);
    setShowZoomedInView(false);
}

SelectAreaControlView::~SelectAreaControlView() = default;

void SelectAreaControlView::setShowZoomedInView(bool show)
{
    m_showZoomedInView = show;
    verticalSeparator->setVisible(show);
    zoomedInView->setVisible(show);
    if (auto *panel = static_cast<QHBoxLayout *>(layout())) {
        // The spacing around the magnifier goes with it.
        for (int i = 0; i < panel->count(); ++i) {
            if (QSpacerItem *spacer = panel->itemAt(i)->spacerItem())
                spacer->changeSize(show ? 20 : 0, 0);
        }
        panel->invalidate();
    }
}

void SelectAreaControlView::setWarningColor(const QColor &color)
{
    QPalette palette = noSelectionWarningLabel->palette();
    palette.setColor(QPalette::WindowText, color);
    noSelectionWarningLabel->setPalette(palette);
}

QColor SelectAreaControlView::warningColor() const
{
    return noSelectionWarningLabel->palette().color(QPalette::WindowText);
}

void SelectAreaControlView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    QColor background(Qt::black);
    background.setAlphaF(0.8);
    painter.fillPath(box, background);
    painter.setPen(QPen(Qt::white, 2.0));
    painter.drawPath(box);
}
