/*
 * Defines the error a cycle without a registration step throws.
 */
#include "capture/BoxRegistration.h"

namespace capture {

RegistrationNotAvailable::RegistrationNotAvailable()
    : std::runtime_error(
          "Etapa de captura não disponível nesta versão da estação: registro da caixa") {}

}  // namespace capture
