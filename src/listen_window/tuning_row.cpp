#include "listen_window/tuning_row.h"

#include "cw/cw_parameters.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

TuningRow::TuningRow(QWidget *parent)
    : QWidget(parent)
{
    m_tone = new QLabel;
    m_tone->setObjectName(QStringLiteral("Tone"));
    m_tone->setMinimumWidth(170);
    showSearching();
    m_autoTone = new QPushButton(tr("Automatic tone"));
    m_autoTone->setObjectName(QStringLiteral("AutomaticTone"));
    m_autoTone->setToolTip(tr("Search the whole band again instead of near the frequency clicked"));
    connect(m_autoTone, &QPushButton::clicked, this, &TuningRow::automaticToneChosen);
    m_speed = new QLabel(tr("Speed: - WPM"));
    m_speed->setObjectName(QStringLiteral("Speed"));
    m_speed->setMinimumWidth(120);
    m_fixSpeed = new QCheckBox(tr("Fix speed at"));
    m_fixSpeed->setObjectName(QStringLiteral("FixSpeed"));
    m_speedValue = new QSpinBox;
    m_speedValue->setObjectName(QStringLiteral("SpeedValue"));
    m_speedValue->setRange(int(CwParameters::MinWpm), int(CwParameters::MaxWpm));
    m_speedValue->setValue(int(CwParameters::InitialWpm));
    m_speedValue->setSuffix(tr(" WPM"));
    connect(m_fixSpeed, &QCheckBox::toggled, this, &TuningRow::speedChosen);
    connect(m_speedValue, &QSpinBox::valueChanged, this, &TuningRow::speedChosen);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tone);
    layout->addWidget(m_autoTone);
    layout->addSpacing(16);
    layout->addWidget(m_speed);
    layout->addWidget(m_fixSpeed);
    layout->addWidget(m_speedValue);
    layout->addStretch();
}

double TuningRow::fixedSpeed() const
{
    return m_fixSpeed->isChecked() ? m_speedValue->value() : 0;
}

void TuningRow::showTone(double hz, bool held)
{
    m_tone->setText(held ? tr("Tone: %1 Hz (held)").arg(qRound(hz)) : tr("Tone: %1 Hz").arg(qRound(hz)));
}

void TuningRow::showSearching()
{
    m_tone->setText(tr("Tone: searching"));
}

void TuningRow::showSpeed(double wpm)
{
    m_speed->setText(tr("Speed: %1 WPM").arg(wpm, 0, 'f', 1));
}

void TuningRow::setHeld(bool held)
{
    m_autoTone->setEnabled(held);
}

QList<QWidget *> TuningRow::controls() const
{
    return {m_autoTone, m_fixSpeed, m_speedValue};
}
