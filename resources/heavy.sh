#!/bin/bash
# heavy.sh — placeholder until the build queue lands (Kelvrin)
