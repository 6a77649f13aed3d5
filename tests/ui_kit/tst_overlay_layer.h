/*
 * Declares the Qt Test cases for OverlayLayer; one runs over the rows its _data slot fills.
 */
#pragma once
#include <QObject>

class TestOverlayLayer : public QObject {
    Q_OBJECT
private slots:
    void escapeEndsTheTopModalFirst();
    void barrierTakesClicksBesideTheContent_data();
    void barrierTakesClicksBesideTheContent();
    void pageGoingEndsTheWait();
    void stackingOverLaterWidgets();
    void contentSitsCentredAtItsFixedWidth();
};
