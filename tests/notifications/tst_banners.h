/*
 * Declares the queue tests, which need no widgets, and the card tests, which do. Qt Test pairs a
 * slot with its "_data" namesake, which supplies the rows.
 */
#pragma once

#include <QObject>

class TestBannerQueue : public QObject {
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void withCount();
};

class TestBannerCard : public QObject {
    Q_OBJECT
private slots:
    void burstFromOneSourceIsOneCard();
    void nextSourceAfterDismissal();
    void clickTapsThenDismisses();
    void closeIconDoesNotTap();
    void onlyAnUpwardFlingDismisses_data();
    void onlyAnUpwardFlingDismisses();
    void suspendedLayerRestartsTheCard();
    void textInPixelsAboveLaterWidgets();
};
