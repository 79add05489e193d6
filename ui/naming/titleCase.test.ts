import { describe, expect, it } from 'vitest';
import { toTitleCase } from './titleCase';

describe('toTitleCase', () => {
  it.each([
    ['FIRST FLOOR PLAN - HVAC', 'First Floor Plan - HVAC'],
    ['DETAILS OF THE ROOF', 'Details of the Roof'],
    ['THE ROOF', 'The Roof'],
    ['2ND FLOOR', '2nd Floor'],
    ['H.V.A.C. PLAN', 'H.V.A.C. Plan'],
    ['LEVEL II', 'Level II'],
    ['SECTION A-A', 'Section A-A'],
    ['COUPE A-A', 'Coupe A-A'],
    ['PLAN OF THE ROOF', 'Plan of the Roof'],
    ['ROOF-TO-WALL DETAIL', 'Roof-To-Wall Detail'],
    ['2-HOUR WALL', '2-Hour Wall'],
    ['HVAC-R UNITS', 'HVAC-R Units'],
    ['- NORTH', '- North'],
    ['BUILDING A', 'Building a'],
    // Letters of every script: accented, Greek, Cyrillic, a letter outside the basic plane.
    ['ÉTAGE', 'Étage'],
    ['ÉLÉVATION NORD', 'Élévation Nord'],
    ['ΚΑΤΟΨΗ ΙΣΟΓΕΙΟΥ', 'Κατοψη Ισογειου'],
    ['ПЛАН ЭТАЖА', 'План Этажа'],
    ['ÜBERSICHT STRAẞE', 'Übersicht Straße'],
    ['\u{10400}\u{10401} PLAN', '\u{10400}\u{10429} Plan'],
    ['(ÉST) ÉLÉVATION', '(Ést) Élévation'],
    ['(north) elevation', '(North) Elevation'],
    ['plumbing & mep', 'Plumbing & MEP'],
    ['walls, typ.', 'Walls, TYP.'],
    ['OF MICE AND MEN', 'Of Mice and Men'],
    ['ceiling  plan', 'Ceiling  Plan'],
    ['', ''],
  ])('%j gives %j', (text, expected) => {
    expect(toTitleCase(text)).toBe(expected);
  });
});
