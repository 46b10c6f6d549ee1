// The statements of the station window (TF_ProducaoAutomatizada): the queries
// the window opens itself (Q_Empresa, Q_Parametros, Q_ParametrosProducao,
// Q_ValidaTodasLinhasAplipack, Q_ValidaTodasLinhasTorfresma, Q_Processo,
// MainTable, Q_ListError). All are written in Oracle's dialect, with ANSI
// joins, and run unchanged on both backends. The reading thread's statements
// are its own (capture/CaptureStatements.h); Q_Processo is the same text as
// the thread's.
//
// Use: StationStatements::text("Q_Empresa") gives the SQL text of that query;
// names() lists every name known.
//
// Pure functions over constant texts; safe from any thread. Qt Core only.
#pragma once

#include <QString>
#include <QStringList>

namespace StationStatements {

// SQL text of the window query or template of that name (exact name,
// case-sensitive). Throws std::invalid_argument naming it when unknown.
QString text(const QString& queryName);
bool contains(const QString& queryName);
QStringList names();

// MainTable's page statement: the events of one production day (24 hours
// from :data_criacao, the day's first moment) and one line (:id_linha_producao, 0 = every line),
// newest first, only those with an id below :ultimo_id (the last id already loaded; pass a value
// above every id for the first page) and from :primeiro_id up (the day's first id, or 0), at most
// :tamanho_pagina rows. text("MainTable") is the same statement.
QString mainTablePage();
// The first and last event id of the day (24 hours from :data_criacao), NULL when the day
// has none: the bounds mainTablePage walks between.
QString mainTableDayIds();

}  // namespace StationStatements
