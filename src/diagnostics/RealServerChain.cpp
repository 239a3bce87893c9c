/*
 * A single instance serves the whole process, created on first use.
 */
#include "diagnostics/RealServerChain.h"

RealServerChain& TheRealServerChain() {
    static RealServerChain chain;
    return chain;
}
