#include "QLXSharedEditing/Source/ControlPanel/ControlPanelViewController.h"

#include "QLXSharedModern/BlackWindow/QLXSegmentedControl.h"
#include "QLXSharedModern/Constraints/ConstraintLayoutEngine.h"
#include "QLXSharedModern/UI/UIConstants.h"

#include "Platform/Foundation/Exception.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// The content widget: after each resize its controller places the abort
// button and latches the set-up box's width (the layout pass's end).
class ControlPanelContentView : public QWidget
{
public:
    explicit ControlPanelContentView(ControlPanelViewController *controller)
        : m_controller(controller)
    {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_controller->layoutContent();
    }

private:
    ControlPanelViewController *m_controller;
};

constexpr double kPanelSpacing = UIConstants::kStandardSpacing;
constexpr double kPanelHalfSpacing = UIConstants::kStandardSpacing / 2.0;
constexpr double kPanelInset = UIConstants::kStandardInset;

QLabel *makePanelLabel(QWidget *parent, Qt::Alignment alignment, QSizePolicy::Policy horizontal)
{
    auto *label = new QLabel(parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setSizePolicy(horizontal, QSizePolicy::Fixed);
    return label;
}

QLabel *makePanelIcon(QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setScaledContents(true);
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return icon;
}

QWidget *makePanelBox(QWidget *parent, const char *name)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return box;
}

void setPanelAlpha(QWidget *widget, double alpha)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

LayoutConstraintPtr panelRelation(QWidget *first, LayoutAttribute firstAttribute, QWidget *second,
                                  LayoutAttribute secondAttribute, double constant = 0.0,
                                  LayoutRelation relation = LayoutRelation::Equal)
{
    return LayoutConstraint::constraintWithItem(first, firstAttribute, relation, second, secondAttribute, 1.0,
                                                constant);
}

// The camera switch wide enough for its titles: each segment fits its
// widest title with S on both sides.
double panelSwitchWidth(const QLXSegmentedControl &control)
{
    const QFontMetrics metrics(control.font());
    int widest = 0;
    for (int i = 0; i < control.segmentCount(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(control.label(i)));
    return std::max(double(control.sizeHint().width()),
                    double(std::max(1, control.segmentCount())) * (widest + 2 * kPanelSpacing));
}

// Geometry of a widget in its container's coordinates, as the layout left it.
double panelRight(const QWidget *widget) { return widget->x() + widget->width(); }

} // namespace

// --- Level indicator --------------------------------------------------------------

ControlPanelLevelIndicator::ControlPanelLevelIndicator(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ControlPanelLevelIndicator::setDoubleValue(double value)
{
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
}

QSize ControlPanelLevelIndicator::sizeHint() const { return QSize(80, 10); }

void ControlPanelLevelIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QColor(90, 90, 90));
    painter.setBrush(QColor(30, 30, 30));
    painter.drawRect(frame);
    const QColor fill = m_value > 0.9   ? QColor(230, 60, 50)
                        : m_value > 0.7 ? QColor(240, 200, 40)
                                        : QColor(70, 200, 80);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRect(QRectF(frame.left() + 1, frame.top() + 1, (frame.width() - 2) * m_value, frame.height() - 2));
}

// --- View controller ----------------------------------------------------------------

ControlPanelViewController::ControlPanelViewController() = default;
ControlPanelViewController::~ControlPanelViewController() = default;

void ControlPanelViewController::loadView()
{
    auto *content = new ControlPanelContentView(this);
    content->setObjectName(QStringLiteral("controlPanelContent"));
    recordingStatusView = new QWidget(content);
    recordingStatusView->setObjectName(QStringLiteral("recordingStatusView"));
    recordingStatusImageView = makePanelIcon(recordingStatusView);
    recordingStatusLabel = makePanelLabel(recordingStatusView, Qt::AlignHCenter, QSizePolicy::Preferred);
    // The line fills its holder's height, so its top is the holder's.
    recordingStatusLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    initialPropertiesView = makePanelBox(content, "initialPropertiesView");
    videoTitle = makePanelLabel(initialPropertiesView, Qt::AlignRight, QSizePolicy::Fixed);
    videoLabel = makePanelLabel(initialPropertiesView, Qt::AlignLeft, QSizePolicy::Expanding);
    audioTitle = makePanelLabel(initialPropertiesView, Qt::AlignRight, QSizePolicy::Fixed);
    audioLabel = makePanelLabel(initialPropertiesView, Qt::AlignLeft, QSizePolicy::Expanding);
    sizeTitle = makePanelLabel(initialPropertiesView, Qt::AlignRight, QSizePolicy::Fixed);
    sizeLabel = makePanelLabel(initialPropertiesView, Qt::AlignLeft, QSizePolicy::Expanding);
    targetFrameRateTitle = makePanelLabel(initialPropertiesView, Qt::AlignRight, QSizePolicy::Fixed);
    targetFrameRateLabel = makePanelLabel(initialPropertiesView, Qt::AlignLeft, QSizePolicy::Expanding);

    recordingPropertiesView = makePanelBox(content, "recordingPropertiesView");
    encodingRateTitle = makePanelLabel(recordingPropertiesView, Qt::AlignRight, QSizePolicy::Fixed);
    encodingRateLabel = makePanelLabel(recordingPropertiesView, Qt::AlignLeft, QSizePolicy::Expanding);
    recordingSizeTitle = makePanelLabel(recordingPropertiesView, Qt::AlignRight, QSizePolicy::Fixed);
    recordingSizeLabel = makePanelLabel(recordingPropertiesView, Qt::AlignLeft, QSizePolicy::Expanding);
    freeSpaceTitle = makePanelLabel(recordingPropertiesView, Qt::AlignRight, QSizePolicy::Fixed);
    freeSpaceLabel = makePanelLabel(recordingPropertiesView, Qt::AlignLeft, QSizePolicy::Expanding);
    // A hidden running-figure line keeps its row.
    for (QLabel *label : {encodingRateLabel, recordingSizeLabel, freeSpaceLabel}) {
        QSizePolicy policy = label->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        label->setSizePolicy(policy);
    }

    actionsButtonsView = makePanelBox(content, "actionsButtonsView");
    videoIcon = makePanelIcon(actionsButtonsView);
    startRecordingButton = new QPushButton(actionsButtonsView);
    stopRecordingButton = new QPushButton(actionsButtonsView);
    pauseRecordingButton = new QPushButton(actionsButtonsView);
    abortRecordingButton = new QPushButton(actionsButtonsView);
    retakeRecordingButton = new QPushButton(actionsButtonsView);
    // Hugging 750: a button keeps its own width.
    for (QPushButton *button : {startRecordingButton, stopRecordingButton, pauseRecordingButton, abortRecordingButton,
                                retakeRecordingButton}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    cameraIcon = makePanelIcon(actionsButtonsView);
    cameraStatusButtons = new QLXSegmentedControl(actionsButtonsView);
    cameraStatusButtons->setFocusPolicy(Qt::NoFocus);
    cameraStatusButtons->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    audioLevelsView = makePanelBox(content, "audioLevelsView");
    appAudioIcon = makePanelIcon(audioLevelsView);
    appAudioLevelIndicator = new ControlPanelLevelIndicator(audioLevelsView);
    micAudioIcon = makePanelIcon(audioLevelsView);
    micAudioLevelIndicator = new ControlPanelLevelIndicator(audioLevelsView);
    setView(content);
}

void ControlPanelViewController::viewDidLoad()
{
    m_horizontalLayout = true;
    m_rightHandSideConstraints.clear();
    m_showRightHandSide = true;
    BaseViewController::viewDidLoad();
}

ControlPanelViewController::Rows ControlPanelViewController::setUpRows() const
{
    return {{videoTitle, videoLabel},
            {audioTitle, audioLabel},
            {sizeTitle, sizeLabel},
            {targetFrameRateTitle, targetFrameRateLabel}};
}

ControlPanelViewController::Rows ControlPanelViewController::figureRows() const
{
    return {{encodingRateTitle, encodingRateLabel},
            {recordingSizeTitle, recordingSizeLabel},
            {freeSpaceTitle, freeSpaceLabel}};
}

ConstraintsHelper::ViewDictionary ControlPanelViewController::viewDictionary() const
{
    return {{QStringLiteral("status"), recordingStatusView},
            {QStringLiteral("statusLine"), recordingStatusLabel},
            {QStringLiteral("statusLight"), recordingStatusImageView},
            {QStringLiteral("setUp"), initialPropertiesView},
            {QStringLiteral("videoTitle"), videoTitle},
            {QStringLiteral("videoLabel"), videoLabel},
            {QStringLiteral("audioTitle"), audioTitle},
            {QStringLiteral("audioLabel"), audioLabel},
            {QStringLiteral("sizeTitle"), sizeTitle},
            {QStringLiteral("sizeLabel"), sizeLabel},
            {QStringLiteral("rateTitle"), targetFrameRateTitle},
            {QStringLiteral("rateLabel"), targetFrameRateLabel},
            {QStringLiteral("figures"), recordingPropertiesView},
            {QStringLiteral("encodingTitle"), encodingRateTitle},
            {QStringLiteral("encodingLabel"), encodingRateLabel},
            {QStringLiteral("fileSizeTitle"), recordingSizeTitle},
            {QStringLiteral("fileSizeLabel"), recordingSizeLabel},
            {QStringLiteral("freeTitle"), freeSpaceTitle},
            {QStringLiteral("freeLabel"), freeSpaceLabel},
            {QStringLiteral("buttons"), actionsButtonsView},
            {QStringLiteral("videoIcon"), videoIcon},
            {QStringLiteral("start"), startRecordingButton},
            {QStringLiteral("stop"), stopRecordingButton},
            {QStringLiteral("pause"), pauseRecordingButton},
            {QStringLiteral("abort"), abortRecordingButton},
            {QStringLiteral("retake"), retakeRecordingButton},
            {QStringLiteral("cameraIcon"), cameraIcon},
            {QStringLiteral("camera"), cameraStatusButtons},
            {QStringLiteral("sound"), audioLevelsView},
            {QStringLiteral("appIcon"), appAudioIcon},
            {QStringLiteral("appMeter"), appAudioLevelIndicator},
            {QStringLiteral("micIcon"), micAudioIcon},
            {QStringLiteral("micMeter"), micAudioLevelIndicator}};
}

QVariantMap ControlPanelViewController::metrics() const
{
    return {{QStringLiteral("S"), kPanelSpacing},
            {QStringLiteral("h"), kPanelHalfSpacing},
            {QStringLiteral("I"), kPanelInset},
            {QStringLiteral("icon"), kIconSide},
            {QStringLiteral("setUpWidth"), kSetUpBoxWidth},
            {QStringLiteral("figuresWidth"), kRunningFiguresBoxWidth}};
}

LayoutConstraintList ControlPanelViewController::takeConstraints(ConstraintsHelper &helper)
{
    LayoutConstraintList constraints = helper.constraintsCopy();
    if (!helper.deferredConstraintStrings().isEmpty())
        plat::Exception::raise(QStringLiteral("ConsistencyProblem"), "Control panel constraints not understood: %@",
                               helper.deferredConstraintStrings().join(QStringLiteral("; ")));
    helper.clearConstraints();
    return constraints;
}

// The status light on the status line's leading edge, centred with it; the
// line centred in the content (the light hangs off it), S from the top, at
// least I from both sides.
void ControlPanelViewController::addStatusConstraints(ConstraintsHelper &helper) const
{
    helper.addConstraint(QStringLiteral("H:|[statusLight(icon)][statusLine]|"));
    helper.addConstraint(QStringLiteral("V:|[statusLine]|"));
    helper.addConstraint(QStringLiteral("V:[statusLight(icon)]"));
    helper.addLayoutConstraint(panelRelation(recordingStatusImageView, LayoutAttribute::CenterY, recordingStatusLabel,
                                             LayoutAttribute::CenterY));
    helper.addConstraint(QStringLiteral("V:|-S-[status]"));
    helper.addConstraint(QStringLiteral("H:|-(>=I)-[status]-(>=I)-|"));
    // The holder's centre lies half a light left of the line's.
    helper.addLayoutConstraint(panelRelation(recordingStatusView, LayoutAttribute::CenterX,
                                             recordingStatusView->parentWidget(), LayoutAttribute::CenterX,
                                             -kIconSide / 2.0));
}

// Titles stacked h apart with their trailing edges aligned; each label S
// after its title, on its baseline, to the box's trailing edge.
void ControlPanelViewController::addRowConstraints(ConstraintsHelper &helper, const Rows &rows) const
{
    QString column = QStringLiteral("V:|");
    // The labels are stacked too: the engine puts a view that is only
    // aligned with another across every row.
    QString labels = QStringLiteral("V:|");
    const auto dictionary = viewDictionary();
    auto nameOf = [&](QWidget *widget) { return dictionary.key(widget); };
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto &[title, label] = rows[i];
        column += (i == 0 ? QString() : QStringLiteral("-h-")) + QStringLiteral("[%1]").arg(nameOf(title));
        labels += (i == 0 ? QString() : QStringLiteral("-h-")) + QStringLiteral("[%1]").arg(nameOf(label));
        helper.addConstraint(QStringLiteral("H:|[%1]-S-[%2]|").arg(nameOf(title), nameOf(label)));
        helper.addLayoutConstraint(panelRelation(label, LayoutAttribute::Baseline, title, LayoutAttribute::Baseline));
        if (i > 0)
            helper.addLayoutConstraint(
                panelRelation(title, LayoutAttribute::Trailing, rows[0].first, LayoutAttribute::Trailing));
    }
    helper.addConstraint(column + QStringLiteral("|"));
    helper.addConstraint(labels + QStringLiteral("|"));
}

LayoutConstraintList ControlPanelViewController::buildHorizontalLayoutConstraints() const
{
    ConstraintsHelper helper(viewDictionary(), metrics());
    addStatusConstraints(helper);
    helper.addConstraint(QStringLiteral("V:[status]-S-[setUp]"));
    helper.addConstraint(QStringLiteral("H:|-I-[setUp]"));
    helper.addConstraint(QStringLiteral("H:|-I-[buttons]-I-|"));
    helper.addConstraint(QStringLiteral("V:[buttons]-I-|"));
    addRowConstraints(helper, setUpRows());
    addRowConstraints(helper, figureRows());

    // The button row: all on the start button's baseline.
    helper.addConstraint(QStringLiteral("H:|[videoIcon(icon)]-S-[start]-S-[stop]-S-[pause]"));
    helper.addConstraint(QStringLiteral("H:[abort]-S-[retake]"));
    helper.addConstraint(QStringLiteral("V:|[start]|"));
    helper.addConstraint(QStringLiteral("V:[videoIcon(icon)]"));
    helper.addLayoutConstraint(
        panelRelation(videoIcon, LayoutAttribute::CenterY, startRecordingButton, LayoutAttribute::CenterY));
    for (QPushButton *button : {stopRecordingButton, pauseRecordingButton, abortRecordingButton, retakeRecordingButton})
        helper.addLayoutConstraint(
            panelRelation(button, LayoutAttribute::Baseline, startRecordingButton, LayoutAttribute::Baseline));
    helper.addLayoutConstraint(
        panelRelation(cameraStatusButtons, LayoutAttribute::Top, startRecordingButton, LayoutAttribute::Top, -1.0));
    helper.addConstraint(QStringLiteral("H:[camera(%1)]").arg(panelSwitchWidth(*cameraStatusButtons)));

    // The sound meters: icon, meter, icon, meter on one line, S apart.
    helper.addConstraint(QStringLiteral("H:|[appIcon(icon)]-S-[appMeter]-S-[micIcon(icon)]-S-[micMeter(==appMeter)]|"));
    helper.addConstraint(QStringLiteral("V:|[appMeter]|"));
    helper.addConstraint(QStringLiteral("V:[appIcon(icon)]"));
    helper.addConstraint(QStringLiteral("V:[micIcon(icon)]"));
    for (QWidget *widget : std::initializer_list<QWidget *> {appAudioIcon, micAudioIcon, micAudioLevelIndicator})
        helper.addLayoutConstraint(
            panelRelation(widget, LayoutAttribute::CenterY, appAudioLevelIndicator, LayoutAttribute::CenterY));
    return takeConstraints(helper);
}

LayoutConstraintList ControlPanelViewController::buildVerticalLayoutConstraints() const
{
    ConstraintsHelper helper(viewDictionary(), metrics());
    addStatusConstraints(helper);
    helper.addConstraint(QStringLiteral("V:[status]-S-[setUp]-h-[figures]-S-[sound]-S-[buttons]-I-|"));
    helper.addConstraint(QStringLiteral("H:|-I-[setUp(setUpWidth)]-I-|"));
    helper.addConstraint(QStringLiteral("H:|-I-[figures]-I-|"));
    helper.addConstraint(QStringLiteral("H:|-I-[sound]-I-|"));
    helper.addConstraint(QStringLiteral("H:|-I-[buttons]-I-|"));
    addRowConstraints(helper, setUpRows());
    addRowConstraints(helper, figureRows());
    // One title column for both boxes: the boxes are siblings, so the
    // column's width is given to every title.
    double titles = 0;
    for (const Rows &rows : {setUpRows(), figureRows()})
        for (const auto &row : rows)
            titles = std::max(titles, double(row.first->sizeHint().width()));
    for (const Rows &rows : {setUpRows(), figureRows()})
        for (const auto &row : rows)
            helper.addLayoutConstraint(
                LayoutConstraint::constraintWithItem(row.first, LayoutAttribute::Width, LayoutRelation::Equal, nullptr,
                                                     LayoutAttribute::NotAnAttribute, 1.0, std::ceil(titles)));

    // Buttons: start, stop, pause equally wide; abort and retake below,
    // equally wide; the camera switch below them.
    helper.addConstraint(QStringLiteral("H:|[videoIcon(icon)]-S-[start]-S-[stop(==start)]-S-[pause(==start)]|"));
    helper.addConstraint(QStringLiteral("V:|[start]-S-[abort]-S-[camera]|"));
    helper.addConstraint(QStringLiteral("V:[videoIcon(icon)]"));
    helper.addLayoutConstraint(
        panelRelation(startRecordingButton, LayoutAttribute::CenterY, videoIcon, LayoutAttribute::CenterY));
    for (QPushButton *button : {stopRecordingButton, pauseRecordingButton})
        helper.addLayoutConstraint(
            panelRelation(button, LayoutAttribute::Baseline, startRecordingButton, LayoutAttribute::Baseline));
    helper.addLayoutConstraint(
        panelRelation(abortRecordingButton, LayoutAttribute::Leading, startRecordingButton, LayoutAttribute::Leading));
    // The same edge said as a gap, which the engine needs to start the
    // second row where the first starts.
    helper.addConstraint(QStringLiteral("H:[videoIcon]-S-[abort]"));
    helper.addConstraint(QStringLiteral("H:[abort]-S-[retake(==abort)]|"));
    helper.addLayoutConstraint(panelRelation(retakeRecordingButton, LayoutAttribute::Baseline, abortRecordingButton,
                                             LayoutAttribute::Baseline));
    helper.addConstraint(QStringLiteral("H:|[cameraIcon(icon)]-S-[camera]|"));
    helper.addConstraint(QStringLiteral("V:[cameraIcon(icon)]"));
    helper.addLayoutConstraint(
        panelRelation(cameraIcon, LayoutAttribute::CenterY, cameraStatusButtons, LayoutAttribute::CenterY));

    // Sound meters on two lines.
    helper.addConstraint(QStringLiteral("H:|[appIcon(icon)]-S-[appMeter]|"));
    helper.addConstraint(QStringLiteral("H:|[micIcon(icon)]-S-[micMeter]|"));
    helper.addConstraint(QStringLiteral("V:|[appMeter]-S-[micMeter]|"));
    helper.addConstraint(QStringLiteral("V:[appIcon(icon)]"));
    helper.addConstraint(QStringLiteral("V:[micIcon(icon)]"));
    helper.addLayoutConstraint(
        panelRelation(appAudioIcon, LayoutAttribute::CenterY, appAudioLevelIndicator, LayoutAttribute::CenterY));
    helper.addLayoutConstraint(
        panelRelation(micAudioIcon, LayoutAttribute::CenterY, micAudioLevelIndicator, LayoutAttribute::CenterY));
    return takeConstraints(helper);
}

LayoutConstraintList ControlPanelViewController::buildRightHandSideConstraints()
{
    m_abortGapConstraint.reset();
    // The right-hand side belongs to the horizontal arrangement.
    if (!m_horizontalLayout)
        return {};
    ConstraintsHelper helper(viewDictionary(), metrics());
    m_abortGapConstraint = panelRelation(abortRecordingButton, LayoutAttribute::Leading, pauseRecordingButton,
                                         LayoutAttribute::Trailing, kPanelInset);
    helper.addLayoutConstraint(m_abortGapConstraint);
    if (m_showRightHandSide) {
        helper.addConstraint(QStringLiteral("H:[setUp(setUpWidth)]"));
        // I apart when the buttons are no wider than the two boxes; a wider
        // button row leaves the extra width between them, so the figures
        // stay on the right margin above the sound box.
        helper.addConstraint(QStringLiteral("H:[setUp]-(>=I)-[figures(figuresWidth)]-I-|"));
        helper.addConstraint(QStringLiteral("V:[status]-S-[figures]-S-[sound]-S-[buttons]"));
        // The set-up box beside the running figures and the sound box; it
        // stays above the buttons.
        helper.addConstraint(QStringLiteral("V:[setUp]-(>=I)-|"));
        // From the camera icon's leading edge to the right margin: the icon,
        // S and the switch, which ends on the button box's trailing edge,
        // itself I inside the content.
        const double soundWidth = kIconSide + kPanelSpacing + panelSwitchWidth(*cameraStatusButtons);
        helper.addConstraint(QStringLiteral("H:[sound(%1)]-I-|").arg(soundWidth));
        helper.addConstraint(QStringLiteral("H:[retake]-(>=I)-[cameraIcon(icon)]-S-[camera]|"));
        helper.addConstraint(QStringLiteral("V:[cameraIcon(icon)]"));
        helper.addLayoutConstraint(
            panelRelation(cameraIcon, LayoutAttribute::CenterY, cameraStatusButtons, LayoutAttribute::CenterY));
    } else {
        helper.addConstraint(QStringLiteral("H:|-I-[setUp]-I-|"));
        helper.addConstraint(QStringLiteral("H:|-I-[sound]-I-|"));
        helper.addConstraint(QStringLiteral("V:[setUp]-S-[sound]-I-[buttons]"));
        helper.addConstraint(QStringLiteral("H:[retake]|"));
    }
    // Without the right-hand side the retake button reaches the box's
    // trailing edge: its hugging gives way there, so it takes the spare width.
    retakeRecordingButton->setSizePolicy(m_showRightHandSide ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                                         QSizePolicy::Fixed);
    return takeConstraints(helper);
}

void ControlPanelViewController::setupConstraints()
{
    m_horizontalLayoutConstraints = buildHorizontalLayoutConstraints();
    m_verticalLayoutConstraints = buildVerticalLayoutConstraints();
}

void ControlPanelViewController::updateViewConstraints()
{
    m_needsConstraintUpdate = false;
    BaseViewController::updateViewConstraints();
    if (!haveSetConstraints())
        return;
    setRightHandSideAlpha();
    LayoutConstraint::deactivateConstraints(m_rightHandSideConstraints);
    m_rightHandSideConstraints = buildRightHandSideConstraints();
    LayoutConstraint::activateConstraints(m_rightHandSideConstraints);
    // In the vertical arrangement the buttons of a row share its width and
    // the camera switch reaches the box's trailing edge: their hugging gives
    // way there. In the horizontal one each keeps its own width.
    if (!m_horizontalLayout) {
        for (QWidget *control :
             std::initializer_list<QWidget *> {startRecordingButton, stopRecordingButton, pauseRecordingButton,
                                               abortRecordingButton, retakeRecordingButton, cameraStatusButtons})
            control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        for (QWidget *control :
             std::initializer_list<QWidget *> {startRecordingButton, stopRecordingButton, pauseRecordingButton,
                                               abortRecordingButton, cameraStatusButtons})
            control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    if (m_horizontalLayout) {
        LayoutConstraint::deactivateConstraints(m_verticalLayoutConstraints);
        LayoutConstraint::activateConstraints(m_horizontalLayoutConstraints);
    } else {
        LayoutConstraint::deactivateConstraints(m_horizontalLayoutConstraints);
        LayoutConstraint::activateConstraints(m_verticalLayoutConstraints);
    }
    // The latch only holds in the horizontal arrangement without the
    // right-hand side.
    if (m_minimumFrameWidthConstraint)
        m_minimumFrameWidthConstraint->setActive(m_horizontalLayout && !m_showRightHandSide);
}

void ControlPanelViewController::updateConstraintsIfNeeded()
{
    if (m_needsConstraintUpdate || !haveSetConstraints())
        updateViewConstraints();
}

void ControlPanelViewController::setRightHandSideAlpha()
{
    if (!recordingPropertiesView)
        return;
    const double alpha = m_showRightHandSide ? 1.0 : 0.0;
    setPanelAlpha(recordingPropertiesView, alpha);
    setPanelAlpha(cameraIcon, alpha);
    setPanelAlpha(cameraStatusButtons, alpha);
    // Transparent controls take no clicks.
    cameraStatusButtons->setAttribute(Qt::WA_TransparentForMouseEvents, !m_showRightHandSide);
}

void ControlPanelViewController::setShowRightHandSide(bool show)
{
    if (show == m_showRightHandSide)
        return;
    m_showRightHandSide = show;
    ++m_layoutRequests;
    m_needsConstraintUpdate = true;
    setNeedsUpdateConstraints();
}

void ControlPanelViewController::setHorizontalLayout(bool horizontal)
{
    if (horizontal == m_horizontalLayout)
        return;
    m_horizontalLayout = horizontal;
    ++m_layoutRequests;
    m_needsConstraintUpdate = true;
    setNeedsUpdateConstraints();
}

QSize ControlPanelViewController::preferredContentSize()
{
    QWidget *content = view();
    updateConstraintsIfNeeded();
    ConstraintLayoutEngine::layoutSubtreeIfNeeded(content);
    QLayout *layout = content->layout();
    return layout ? layout->sizeHint().expandedTo(layout->minimumSize()) : content->sizeHint();
}

QSize ControlPanelViewController::layoutContent()
{
    if (!recordingPropertiesView || m_inLayout)
        return {};
    m_inLayout = true;
    updateConstraintsIfNeeded();
    ConstraintLayoutEngine::layoutSubtreeIfNeeded(view());
    placeAbortButton();
    latchMinimumFrameWidth();
    m_inLayout = false;
    return view()->size();
}

// With the right-hand side shown the abort button's centre goes 2 I left of
// the content's centre, but its gap after pause stays at least I and the
// camera icon keeps at least I after retake; without it the gap is I.
void ControlPanelViewController::placeAbortButton()
{
    if (!m_abortGapConstraint)
        return;
    const double current = m_abortGapConstraint->constant();
    double gap = kPanelInset;
    if (m_horizontalLayout && m_showRightHandSide) {
        const double boxLeft = actionsButtonsView->x();
        const double wantedLeft = view()->width() / 2.0 - kAbortCentreOffset - abortRecordingButton->width() / 2.0
                                  - boxLeft;
        const double shownGap = abortRecordingButton->x() - panelRight(pauseRecordingButton);
        const double room = cameraIcon->x() - panelRight(retakeRecordingButton) - kPanelInset;
        gap = std::max(kPanelInset,
                       std::min(wantedLeft - panelRight(pauseRecordingButton) + 0.0, shownGap + std::max(0.0, room)));
        gap = std::round(gap);
    }
    if (std::fabs(gap - current) < 0.5)
        return;
    m_abortGapConstraint->setConstant(gap);
    ConstraintLayoutEngine::layoutSubtreeIfNeeded(view());
}

// In the horizontal arrangement without the right-hand side the set-up box
// never gets narrower than the widest it has been.
void ControlPanelViewController::latchMinimumFrameWidth()
{
    if (!m_horizontalLayout || m_showRightHandSide)
        return;
    const double width = initialPropertiesView->width();
    if (width <= m_minimumFrameWidth)
        return;
    m_minimumFrameWidth = width;
    if (m_minimumFrameWidthConstraint) {
        m_minimumFrameWidthConstraint->setConstant(width);
    } else {
        m_minimumFrameWidthConstraint = LayoutConstraint::constraintWithItem(
            initialPropertiesView, LayoutAttribute::Width, LayoutRelation::GreaterThanOrEqual, nullptr,
            LayoutAttribute::NotAnAttribute, 1.0, width);
        m_minimumFrameWidthConstraint->setActive(true);
    }
}
