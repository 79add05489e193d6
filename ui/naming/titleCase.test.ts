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
    ['SECTION A-A', 'Section A-a'],
    ['BUILDING A', 'Building a'],
    ['ÉTAGE', 'éTage'],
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
