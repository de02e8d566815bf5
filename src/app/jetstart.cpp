#include "app/jetstart.h"

store::OpenResult offerJetConversion(const store::OpenResult& jet, const QString&)
{
    return jet;
}
