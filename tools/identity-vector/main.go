// Makes the outside vector of the identity self-test: a P-256 key made here, and its
// signature over the "session" byte string, both as lower-case hex (X then Y; r then s).
// Run: go run . (the printed pair goes into src/diagnostics/OutsideSignature.h). Only remaking
// the vector needs Go (Debian's golang-go); the build does not.
package main

import (
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/sha256"
	"encoding/binary"
	"fmt"
	"math/big"
)

func message(purpose string, parts ...[]byte) []byte {
	out := append([]byte("FYQ-ID-1"), 0)
	out = append(out, purpose...)
	out = append(out, 0)
	for _, part := range parts {
		var length [2]byte
		binary.LittleEndian.PutUint16(length[:], uint16(len(part)))
		out = append(out, length[:]...)
		out = append(out, part...)
	}
	return out
}

func pad(n *big.Int) []byte {
	out := make([]byte, 32)
	n.FillBytes(out)
	return out
}

func main() {
	key, err := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	if err != nil {
		panic(err)
	}
	digest := sha256.Sum256(message("session", []byte("a challenge from Go, 32 bytes!!!"), []byte("0123456789abcdef")))
	r, s, err := ecdsa.Sign(rand.Reader, key, digest[:])
	if err != nil {
		panic(err)
	}
	fmt.Printf("key %x%x\n", pad(key.X), pad(key.Y))
	fmt.Printf("sig %x%x\n", pad(r), pad(s))
}
