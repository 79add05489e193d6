export { cleanNamePart } from './cleanNamePart';
export { DEFAULT_FILENAME_TEMPLATE, FILENAME_TOKENS, type FilenameFormat, type FilenameToken } from './filenameTokens';
export { prefixNumber, renderFilename } from './renderFilename';
export { isNumberedVariant } from './isNumberedVariant';
export { LAST_COLLISION_NUMBER } from './fileNameLength';
export { composed, isBeyondAscii } from './composedName';
export { RULE_FIELDS, type RuleField, type SheetFields } from './sheetFields';
export {
  CASE_VALUES,
  DEFAULT_DATA_RULES,
  REPLACEMENT_FIELD_VALUES,
  SEPARATOR_VALUES,
  type DataRules,
  type LetterCase,
  type Replacement,
  type ReplacementField,
  type SheetNumberSeparator,
} from './dataRules';
export { SHEET_NUMBER_PATTERN, applySeparator } from './applySeparator';
export { applyCase } from './applyCase';
export { TITLE_ABBREVIATIONS, TITLE_SMALL_WORDS, toTitleCase } from './titleCase';
export { applyReplacement } from './applyReplacement';
export { applyDataRules, effectiveMetadata, getRuledFields } from './applyDataRules';
export { rulesAreDefault, rulesHaveNoEffect } from './rulePredicates';
export { checkReplacement, parseDataRules } from './parseDataRules';
export { serializeDataRules } from './serializeDataRules';
