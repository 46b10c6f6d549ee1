// TEtiqueta: the label record a creator fills and hands to a label thread
// (TGeraEtiquetaTesteira). A plain value: the thread keeps its own copy, so
// the creator may reuse or drop its record once the thread is built.
//
// Weights are kilograms. db::Value fields may hold Null. The caller's views
// (progress gauge, status bar, the views refreshed after each label, the
// weighing-confirmation panel, the internal-label sets) are reached through
// one interface, LabelCallerViews, which the creator owns and which must
// outlive the thread; a null pointer skips every step that would use it.
#pragma once

#include "database/Value.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace labels {

// One slaughter lot of a box and the pieces the box holds from it.
struct TLoteAbate {
    db::Value idLoteAbate;
    db::Value quantidadePeca;
};

// An internal label to link to a new entry (the ID column of the caller's set),
// and an extra layout parameter of an internal label.
struct AdditionalLayoutParameter {
    QString parametro;
    QString valor;
};

// What the label thread may ask of its caller's window. Every method runs on
// the window's thread (the label thread hands it over and waits); each may do
// nothing. Implementations own their widgets; the label thread never sees one.
class LabelCallerViews {
public:
    virtual ~LabelCallerViews() = default;
    virtual void iniciarStatus(int qtdEtiquetas) { (void)qtdEtiquetas; }
    virtual void iniciarBarraProgresso(int qtdEtiquetas) { (void)qtdEtiquetas; }
    virtual void avancarBarraProgresso() {}
    virtual void atualizarStatusImpressas(int iteracao, int qtdEtiquetas) {
        (void)iteracao;
        (void)qtdEtiquetas;
    }
    virtual void atualizarRastreabilidade() {}
    virtual void atualizarResumo() {}
    // Returns false when the pallet view could not be reopened.
    virtual bool atualizarBuscaPallet() { return true; }
    virtual void atualizarSaldoProducao() {}
    virtual void mostrarConfirmacaoPesagem() {}
    virtual void ocultarConfirmacaoPesagem() {}
};

struct TEtiqueta {
    // The caller's views (see LabelCallerViews); null = none.
    std::shared_ptr<LabelCallerViews> views;

    std::int32_t iteracaoEtiquetas = 0;  // set by the thread
    bool geraLoteEntrada = false;
    bool geraProducaoAutomatica = false;
    bool validaTesteira = false;
    bool seta2ViaImpressa = false;
    db::Value idMotivoSegundaVia;
    bool validaPcPrdRastreabilidade = false;
    bool atualizaPrateleira = false;
    bool usaSpoolImpressora = false;
    bool imprimeTesteira = false;
    bool utilizaRendimento = false;
    bool OrdemProducaoGenerica = false;
    bool retornoValidacaoTesteira = false;  // set by the thread
    std::int32_t qtdEtiquetas = 0;          // 0 or less is taken as 1
    bool validaQtdMinima = false;
    std::int32_t qtdPcMinima = 0;
    bool validaQtdMaxima = false;
    std::int32_t qtdPcMaxima = 0;
    bool validaPesoMinimoMaximo = false;
    long double pesoMinimo = 0;
    long double pesoMaximo = 0;
    bool ImprimePallet = false;  // not read by the thread
    double PreEtiquetaID = 0;
    double PreEtiquetaQtdePecas = 0;
    QString PreEtiquetasLeitura;
    db::Value idLoteEntradaGerado;  // set by the thread
    QString origemProcessoLinha;    // "T" and "D" select validation branches
    QString operacaoProcessoTela;   // "RE" and "RP" skip the order checks
    double sequencialProduto = 0;
    QString codigoProduto;
    QString unidadeMedidaProduto;  // "U" counts units, anything else weight
    QString tipoPrateleira;        // "P" product shelves, "A" loose shelves
    QString portaImpressora;
    std::int32_t qtdPC = 0;
    bool validaTara = false;
    long double tara = 0;
    long double taraEmbalagem = 0;
    long double taraCaixa = 0;
    bool validaPeso = false;
    long double pesoLiquido = 0;
    long double pesoBruto = 0;
    QDateTime dataProducao;
    QDateTime dataImpressa;
    bool validarDataValidade = false;
    QDateTime dataValidade;
    db::Value dataAbate;
    db::Value dataCongelamento;
    db::Value sexo;
    std::int32_t producao = 0;
    std::int32_t reimpressao = 0;
    std::int32_t reprocessamento = 0;
    std::int32_t reclassificacao = 0;  // not read by the thread
    double tipoMovimento = 0;
    QString especieMovimento;
    QString numeroCaixa;  // "ISENTO" (any case) keeps it; empty draws one
    QString codigoSif;
    double numeroLote = 0;
    double idParametroLote = 0;
    db::Value idLocalProducao;
    db::Value tipoEmbalagem;
    db::Value idOrdemVenda;
    db::Value idTabelaPcp;
    db::Value idItemTabelaPcp;
    db::Value idLoteAnteriorRep;
    QString cracha;
    db::Value idCarcacaPesagem;
    db::Value idLoteEntrada;
    std::int32_t banda = 0;
    long double idLinhaProducao = 0;
    db::Value codigoEmpresa;
    bool validaIdiomaProduto = false;
    db::Value idIdioma;
    double idLayoutImpressao = 0;
    double idLayoutImpressaoSecundaria = 0;  // below 1: none
    bool imprimeCodigoFabricaCodBar = false;
    QString codigoFabricaCodBar;  // set by the box-number step
    QString sqlFixaImpressao;     // replaces the layout's data statement when not empty
    db::Value codigoCliente;
    db::Value codigoProdutoSimilar;
    db::Value sequencialProdutoSimilar;
    db::Value idPallet;
    db::Value idGancheira;
    std::int16_t atualizaLoteAbate = 0;
    QString nomeTerminal;
    std::vector<TLoteAbate> listaLoteAbate;
    double pesoPadraoReal = 0;  // 0 = none
    bool utilizaProcessoProducao = false;
    double idProcesso = 0;
    QString agruparProcesso;
    double qtdeVara = 0;
    double idRecipienteIndustrial = 0;
    double taraTotalVara = 0;
    double pesoRecipiente = 0;
    // The caller's open set of internal labels (column ID) to link to the new entry.
    std::vector<double> etiquetasInternas;
    QString rastreabilidade;
    // Extra layout parameters (internal labels only).
    std::vector<AdditionalLayoutParameter> parametrosAdicionais;
    bool etiquetaInterna = false;  // set by CriarEtq
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;
    QString dataBaseName;  // empty: "data_base"
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;
    QString codigoBarrasEtiquetaInterna;
    db::Value idRecepcaoOrigem;
    db::Value idRastreioOrigem;
    bool etiquetaRetornoMateriaPrima = false;
    double pesoRetornoMateriaPrima = 0;
    double qtdeEtiquetaRetorno = 0;
};

}  // namespace labels
