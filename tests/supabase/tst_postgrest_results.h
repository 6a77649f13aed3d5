/*
 * A QObject of Qt Test slots; each of the three slots ending in _data fills the table for the slot
 * declared right after it.
 */
#pragma once
#include <QObject>

class TestPostgrestResults : public QObject {
    Q_OBJECT
private slots:
    void singleAndMaybeSingle_data();
    void singleAndMaybeSingle();
    void errorsKeepCodeAndStatus_data();
    void errorsKeepCodeAndStatus();
    void rpcResults_data();
    void rpcResults();
    void functionFailuresCarryStatusAndBody();
    void storageErrorsUseTheLogicalStatus();
    void networkFailurePassesThrough();
    void writesWithoutReturnGiveNoRows();
};
