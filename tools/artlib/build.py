"""Assembles the sheet from the cell drawings."""

from .sheet import Sheet
from .objects import draw_objects
from .terrain import draw_terrain


def build_sheet():
    s = Sheet()
    draw_terrain(s)
    draw_objects(s)
    return s
