/*
 * Declares the server panel's Qt Test cases, run in this order.
 */
#pragma once
#include <QObject>

class TestServerPanel : public QObject {
    Q_OBJECT
private slots:
    void railListsPanelExtensions();
    void storedChoiceWaitsForTheExtensionList();
    void railChoosesAndPanelsSwitch();
};
