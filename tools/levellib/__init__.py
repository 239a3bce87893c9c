"""Quorvane's level packs: sources, documents, checks (used by make_levels.py)."""
