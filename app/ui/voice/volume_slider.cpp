/*
 * Shows a playback volume as a slider with a percentage and builds the menu that holds it. The
 * slider counts whole steps of a tenth, and its valueChanged handler is where the volume, the
 * label, the icon and the callback are brought into line. participantMenuItems wraps the widget in
 * a custom menu row and gives its "Reset Volume" entry the same setVolume callback.
 */
#include "ui/voice/volume_slider.h"

#include "config/theme_manager.h"
#include "ui/kit/text_styles.h"
#include "ui/kit/wheel_guard.h"
#include "ui/voice/voice_glyphs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSlider>

#include <cmath>

namespace quenli::ui::voice {

namespace {
// Twenty steps of a tenth reach 2.0. The handler's division by 10 and this count belong together.
constexpr int kSteps = 20;
constexpr int kIconSide = 16;
} // namespace

QString volumeLabel(double volume)
{
    // Rounds because the product can fall just short: 0.29 * 100 is slightly below 29 and would be
    // cut to 28.
    return QString::number(std::lround(volume * 100)) + u'%';
}

VolumeSlider::VolumeSlider(
    config::ThemeManager &theme, double volume, std::function<void(double)> changed, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_changed(std::move(changed))
    , m_volume(volume)
{
    setObjectName(QStringLiteral("volumeSlider"));
    auto *row = new QHBoxLayout(this);
    // The left margin of 36 keeps free the space where paintEvent draws the icon, which is no
    // child of this row.
    row->setContentsMargins(12 + kIconSide + 8, 0, 12, 0);
    row->setSpacing(8);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("volumeSlider.slider"));
    m_slider->setRange(0, kSteps);
    kit::guardWheel(m_slider);
    // Set before the signal is connected, so opening the row neither calls back nor rounds the
    // stored volume: 0.75 puts the slider on step 8 while the label reads 75%.
    m_slider->setValue(int(std::lround(volume * 10)));
    row->addWidget(m_slider, 1);
    m_label = new kit::TextLabel(theme, kit::TextRole::Small, volumeLabel(volume), this);
    m_label->setObjectName(QStringLiteral("volumeSlider.label"));
    m_label->setColor(kit::TextColor::Muted);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_label->setFixedWidth(38);
    row->addWidget(m_label);
    setFixedHeight(kit::kMenuEntryHeight);
    // Steps of a tenth, so that 1.0 is exact and resets read as 100 %.
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        m_volume = step / 10.0;
        m_label->setText(volumeLabel(m_volume));
        update();
        if (m_changed)
            m_changed(m_volume);
    });
}

QString VolumeSlider::label() const
{
    return m_label->text();
}

void VolumeSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintVoiceGlyph(p, m_volume == 0 ? VoiceGlyph::SpeakerOff : VoiceGlyph::Speaker,
        QRectF(12, (height() - kIconSide) / 2.0, kIconSide, kIconSide), m_theme.current().extension.mutedForeground);
}

QList<kit::ContextMenuItem> participantMenuItems(
    config::ThemeManager &theme, double volume, ParticipantMenuActions actions)
{
    QList<kit::ContextMenuItem> items;
    items.append(kit::ContextMenuItem::header(QStringLiteral("User Volume")));
    kit::ContextMenuItem slider;
    // The volume is copied, so each build starts from the value given here. The theme is held by
    // reference and must outlive the items. The row is returned without a parent.
    slider.customBuilder = [&theme, volume, set = actions.setVolume](QWidget *, std::function<void()>) -> QWidget * {
        auto *row = new VolumeSlider(theme, volume, set);
        row->setAccessibleName(QStringLiteral("Volume"));
        return row;
    };
    items.append(slider);
    items.append(kit::ContextMenuItem::divider());
    kit::ContextMenuItem reset;
    reset.label = QStringLiteral("Reset Volume");
    reset.icon = kit::NavGlyph::Replay;
    // Exact comparison works for values from the slider, as 10 / 10.0 is exactly 1.0.
    reset.isDisabled = volume == 1.0;
    reset.onTap = [set = actions.setVolume] {
        if (set)
            set(1.0);
    };
    items.append(reset);
    items.append(kit::ContextMenuItem::divider());
    kit::ContextMenuItem profile;
    profile.label = QStringLiteral("View Profile");
    profile.icon = kit::NavGlyph::Person;
    profile.onTap = std::move(actions.viewProfile);
    items.append(profile);
    return items;
}

} // namespace quenli::ui::voice
